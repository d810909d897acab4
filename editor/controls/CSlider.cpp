/*
 * Translates mouse gestures on an invisible area into parameter edits sent through the hub. A
 * press fixes the mode, and the drag and the release follow that mode, so a gesture opened by
 * start_change_x or start_change_y is closed by the matching end_change. The pointer position
 * shared through the mouse handler is the reference for each drag step. The distortion slider
 * hooks into the press and the release to switch its module, while the type button steps through
 * three values by click or wheel.
 */
#include "editor/controls/CSlider.h"

#include "editor/Editor_Children.h"
#include "processor/Processor_Info.h"
#include <utility>

// Without a reset ID of its own, Ctrl+click resets the vertical parameter.
CSlider::CSlider (Editor_Children& hub, const juce::String& x_id, const juce::String& y_id, const juce::String& wheel_id)
    : CSlider (hub, x_id, y_id, wheel_id, y_id)
{
}

CSlider::CSlider (Editor_Children& hub, const juce::String& x_id, const juce::String& y_id, const juce::String& wheel_id,
                  const juce::String& reset_id)
    : children (hub),
      mouse_handler (&hub.mouse_handler),
      x_parameter_id (x_id),
      y_parameter_id (y_id),
      wheel_parameter_id (wheel_id),
      reset_parameter_id (reset_id),
      typing_panel_info (&y_panel_info)
{
    x_panel_info.parameter_id = x_id;
    y_panel_info.parameter_id = y_id;
    w_panel_info.parameter_id = wheel_id;
    setPaintingIsUnclipped (true);
}

void CSlider::set_geometry (Parameter_Panel_Info& info, juce::Point<float> tip, float angle, juce::Rectangle<float> ellipse)
{
    // The ID is taken out first because the next line replaces the whole record.
    const auto id = info.parameter_id;
    info = Parameter_Panel_Info::make (tip, angle, ellipse, id);
}

void CSlider::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    children.show_fukidashi (&x_panel_info, &y_panel_info, &w_panel_info);
    children.show_hint (hint);
}

void CSlider::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    x_panel_info.show_linked_values = false;
    y_panel_info.show_linked_values = false;
    w_panel_info.show_linked_values = false;
}

void CSlider::mouseDown (const juce::MouseEvent& e)
{
    // The mode is kept until the release, so letting go of a key during a drag cannot change the
    // kind of gesture. The drag still reads the live modifiers for its rate.
    mode = Mouse_Mode::of (e);
    mouse_handler->set_press (e);
    dragged = false;
    x_panel_info.show_linked_values = true;
    y_panel_info.show_linked_values = true;
    // Comp_Gate_Switch_Listener ignores the wheel while this is set, so turning the wheel on a
    // held slider does not swap the module. It is set ahead of the early returns, and mouseUp
    // clears it in every mode.
    children.slider_pressed = true;

    if (mode == Mouse_Mode::ctrl)
    {
        children.reset_component = this;
        children.reset_restore_value_complete (reset_parameter_id);
        return;
    }
    if (mode != Mouse_Mode::plain)
        return;

    mouse_handler->hide_mouse_cursor();
    // The hook runs before the gestures open, so Distortion_Slider has asked for its module to be
    // on before the threshold starts to move.
    on_mouse_down();
    if (x_parameter_id.isNotEmpty())
        children.start_change_x (x_parameter_id, link_x);
    if (y_parameter_id.isNotEmpty())
        children.start_change_y (y_parameter_id, link_y);
}

void CSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (mode != Mouse_Mode::plain)
        return;
    dragged = true;
    const float k = Mouse_Mode::drag_rate (e.mods);
    const auto p = e.getScreenPosition().toFloat();
    if (x_parameter_id.isNotEmpty())
    {
        // Moving from x = 100 to x = 104 gives 4, or -4 with invert_x.
        const float dx = (p.x - mouse_handler->last_mouse_position.x) * (invert_x ? -1.0f : 1.0f);
        children.change_value_x (x_parameter_id, k * dx, link_x, allow_invert_x);
    }
    if (y_parameter_id.isNotEmpty())
    {
        // Screen y grows downwards, so the subtraction is turned round: moving up from 300 to 290
        // gives +10.
        const float dy = (mouse_handler->last_mouse_position.y - p.y) * (invert_y ? -1.0f : 1.0f);
        children.change_value_y (y_parameter_id, k * dy, link_y, allow_invert_y);
    }
    // The reference moves on once both axes have used it. Left at the press position, it would add
    // the whole distance again with each event.
    mouse_handler->last_mouse_position = p;
}

void CSlider::mouseUp (const juce::MouseEvent&)
{
    children.slider_pressed = false;
    if (mode == Mouse_Mode::ctrl)
    {
        children.reset_component = nullptr;
        return;
    }
    if (mode != Mouse_Mode::plain)
        return;

    // The hook comes before the end_change calls, while the gestures are still open.
    if (! dragged)
        on_mouse_up_without_drag();
    dragged = false;
    if (x_parameter_id.isNotEmpty())
        children.end_change (x_parameter_id, link_x);
    if (y_parameter_id.isNotEmpty())
        children.end_change (y_parameter_id, link_y);
    mouse_handler->show_mouse_cursor (*this);
    mouse_handler->set_mouse_position_on_up (*this);
}

void CSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (Mouse_Mode::is_plain_press (e) && typing_panel_info != nullptr)
        children.parameter_text_editor.receive_input (*typing_panel_info);
}

void CSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A sideways scroll is no wheel step.
    if (wheel.deltaY == 0.0f || wheel_parameter_id.isEmpty())
        return;

    // The wheel acts only while a button is held on this slider.
    bool held = e.mods.isAnyMouseButtonDown();
    // The event's own modifiers may not show the button, for instance when another input source
    // holds it, so the sources over this slider are asked as well.
    if (! held)
        for (auto& source : juce::Desktop::getInstance().getMouseSources())
            if (source.getComponentUnderMouse() == this && source.getCurrentModifiers().isAnyMouseButtonDown())
            {
                held = true;
                break;
            }
    if (! held)
        return;

    w_panel_info.show_linked_values = true;
    children.change_value_complete_by_delta (wheel_parameter_id, wheel.deltaY * wheel_factor * Mouse_Mode::drag_rate (e.mods));
}

//==============================================================================
void Distortion_Slider::on_mouse_down()
{
    // Remembered from before the press switches anything, so the release can tell a click that has
    // just switched the distortion on from one on a running distortion.
    was_enabled = children.shown_info().distortion_enabled;
    if (! was_enabled)
        children.change_value_complete ("distortion enabled", 1.0f);
}

void Distortion_Slider::on_mouse_up_without_drag()
{
    if (was_enabled)
        children.change_value_complete ("distortion enabled", children.shown_info().distortion_enabled ? 0.0f : 1.0f);
}

//==============================================================================
Distortion_Type_Button::Distortion_Type_Button (Editor_Children& hub) : children (hub)
{
    setPaintingIsUnclipped (true);
}

void Distortion_Type_Button::mouseEnter (const juce::MouseEvent&)
{
    children.show_hint (hint);
}

void Distortion_Type_Button::mouseDown (const juce::MouseEvent& e)
{
    pressed = Mouse_Mode::is_plain_press (e);
    if (! pressed)
        return;
    children.mouse_handler.set_press (e);
    const int t = children.shown_info().distortion_type;
    // The types run 0, 1, 2 and back to 0; a value above 2 also wraps to 0.
    children.change_value_complete_by_int ("distortion type", t >= 2 ? 0 : t + 1);
}

void Distortion_Type_Button::mouseUp (const juce::MouseEvent&)
{
    // The flag is tested and cleared in one step, so a release whose press was not taken leaves
    // the pointer alone.
    if (std::exchange (pressed, false))
        children.mouse_handler.set_mouse_position_on_up (*this);
}

void Distortion_Type_Button::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
        return;
    const int t = children.shown_info().distortion_type;
    // A wheel step down goes forward and a step up goes back. From 2 a step down gives 3, which
    // wraps to 0; from 0 a step up gives -1, which wraps to 2.
    int next = wheel.deltaY < 0.0f ? t + 1 : t - 1;
    if (next > 2)
        next = 0;
    if (next < 0)
        next = 2;
    children.change_value_complete_by_int ("distortion type", next);
}

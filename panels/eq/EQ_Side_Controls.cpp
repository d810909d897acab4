/*
 * Mouse handling for the controls beside an equaliser: the selected band's shape, its stereo mode
 * and balance, and the module's output. Each control builds a parameter ID, puts it in its balloon
 * record and sends changes through the hub. Vertical drags share one sequence: the press is
 * recorded, the pointer hidden and a change started, movements are sent as increments, and the
 * release shows the pointer and ends the change. Only a plain press starts that sequence, so a
 * release after another kind of press must not finish it.
 */
#include "panels/eq/EQ_Side_Controls.h"

#include "editor/Editor_Children.h"
#include "processor/Processor_Info.h"

namespace
{
// The end of a hidden vertical drag: the pointer shown again where the
// press began.
void end_hidden_drag (juce::Component& control, Editor_Children& hub, const juce::String& id)
{
    auto& mh = hub.mouse_handler;
    mh.show_mouse_cursor (control);
    mh.set_mouse_position_on_up (control);
    // Closes the change that start_change_y opened on the press, so the ID must be the same one.
    hub.end_change (id, true);
}
} // namespace

//==============================================================================
Eq_shape_button::Eq_shape_button (Editor_Children& hub, int module)
    : children (hub), module_index (module == 0 ? 0 : 1), handler (module_index, hub)
{
    setPaintingIsUnclipped (true);
}

void Eq_shape_button::mouseEnter (const juce::MouseEvent&)
{
    // Built again on each entry because another band may have been selected since the last one.
    panel_info.parameter_id = handler.id (handler.selected_band(), "shape");
    children.show_fukidashi (nullptr, nullptr, &panel_info);
    children.show_hint (hint);
}

void Eq_shape_button::mouseExit (const juce::MouseEvent&)
{
    panel_info.show_linked_values = false;
}

void Eq_shape_button::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const float d = wheel.deltaY;
    // A sideways scroll has no direction to step in.
    if (d == 0.0f)
        return;
    const int b = handler.selected_band();
    const int shape = handler.record (children.shown_info(), b).shape;
    panel_info.parameter_id = handler.id (b, "shape");
    panel_info.show_linked_values = true;
    // Wheel up lowers the shape code and wheel down raises it. At code 0 a step up asks for -1,
    // which change_shape limits to 0, so the steps stop at the ends and do not wrap.
    handler.change_shape (b, d > 0.0f ? shape - 1 : shape + 1);
}

//==============================================================================
EQ_LR_MS_Button::EQ_LR_MS_Button (Editor_Children& hub, int module)
    : children (hub), module_index (module == 0 ? 0 : 1), handler (module_index, hub)
{
    setPaintingIsUnclipped (true);
}

int EQ_LR_MS_Button::quarter_mode (int x, int y, int width, int height)
{
    // Integer halves leave the last column or row of an odd size outside: width 41 gives hw 20, so
    // right covers x 20 to 39 and x 40 returns 0.
    const int hw = width / 2;
    const int hh = height / 2;
    const bool left = 0 <= x && x < hw;
    const bool right = hw <= x && x < 2 * hw;
    const bool top = 0 <= y && y < hh;
    const bool bottom = hh <= y && y < 2 * hh;
    if (top && left)
        return 1;
    if (top && right)
        return 2;
    if (bottom && left)
        return 3;
    if (bottom && right)
        return 4;
    return 0;
}

void EQ_LR_MS_Button::show_balloons (int stereo_mode)
{
    balance_panel_info.parameter_id = balance_id();
    stereo_mode_panel_info.parameter_id = stereo_mode_id();
    // In stereo mode 0 the balance balloon is left out by passing null in its place.
    children.show_fukidashi (nullptr, stereo_mode != 0 ? &balance_panel_info : nullptr, &stereo_mode_panel_info);
}

void EQ_LR_MS_Button::mouseEnter (const juce::MouseEvent&)
{
    band_index = handler.selected_band();
    show_balloons (handler.record (children.shown_info(), band_index).stereo_mode);
    children.show_hint (hint);
}

void EQ_LR_MS_Button::mouseExit (const juce::MouseEvent&)
{
    balance_panel_info.show_linked_values = false;
    stereo_mode_panel_info.show_linked_values = false;
}

void EQ_LR_MS_Button::mouseDown (const juce::MouseEvent& e)
{
    button_held = true;
    // balance_id and stereo_mode_id are built from band_index, so it is refreshed before either is
    // used.
    band_index = handler.selected_band();
    children.mouse_handler.set_press (e);
    mode = Mouse_Mode::of (e);
    balance_panel_info.parameter_id = balance_id();
    balance_panel_info.show_linked_values = true;

    if (mode == Mouse_Mode::ctrl)
    {
        children.reset_restore_value_complete (balance_id());
    }
    else if (mode == Mouse_Mode::plain)
    {
        // A cut's negative balance has no meaning for the drag: start from 0.
        if (! handler.has_gain (band_index) && handler.record (children.shown_info(), band_index).balance < 0.0f)
        {
            // 0.5 is the normalised centre, a balance of 0. It is set before start_change_y so
            // that the drag begins from the centred value.
            children.change_value_complete (balance_id(), 0.5f);
            children.mouse_handler.last_mouse_position = e.getScreenPosition().toFloat();
        }
        children.mouse_handler.hide_mouse_cursor();
        children.start_change_y (balance_id(), true);
    }
}

void EQ_LR_MS_Button::mouseDrag (const juce::MouseEvent& e)
{
    if (! button_held)
        return;
    dragged = true;
    if (mode != Mouse_Mode::plain)
        return;
    auto& mh = children.mouse_handler;
    const auto p = e.getScreenPosition().toFloat();
    // Screen y grows downwards, so subtracting the new position makes an upward move positive:
    // from 300 to 290 gives 10 times the drag rate.
    const float dy = (mh.last_mouse_position.y - p.y) * Mouse_Mode::drag_rate (e.mods);
    const auto& r = handler.record (children.shown_info(), band_index);

    // Only a downward move of a cut already at or below 0 is held. An upward move falls through to
    // the normal change, unless stereo mode 0 leaves the balance alone.
    if (! handler.has_gain (band_index) && r.balance <= 0.0f && dy < 0.0f)
        hold_balance_at_zero();
    else if (r.stereo_mode == 0)
        return;
    else
        children.change_value_y (balance_id(), dy, true, true);
    mh.last_mouse_position = p;
}

void EQ_LR_MS_Button::hold_balance_at_zero()
{
    if (children.sel_inds.empty())
        return;
    // The first linked entry sets the offset for all of them. With y_start 0.7 the offset is 0.5 -
    // 0.7 = -0.2, within the limits -0.7 to 0.3. That entry lands on 0.5, and an inverted one that
    // started at 0.3 gets 0.3 + 0.2 = 0.5.
    const float s0 = children.sel_inds.front().y_start;
    children.y_drag_offset = juce::jlimit (-s0, 1.0f - s0, 0.5f - s0);
    const auto id = balance_id();
    for (const auto& entry : children.sel_inds)
        if (auto* info = children.instance_info (entry.instance_index))
            if (auto* param = Editor_Children::find_parameter (*info, id))
            {
                const float v = juce::jlimit (0.0f, 1.0f, entry.y_start + (entry.inverted ? -1.0f : 1.0f) * children.y_drag_offset);
                param->setValue (v);
                // setValue alone does not tell the parameter's listeners, so the new value is
                // announced separately.
                param->sendValueChangedMessageToListeners (v);
            }
}

void EQ_LR_MS_Button::mouseUp (const juce::MouseEvent& e)
{
    if (! button_held)
        return;
    button_held = false;
    if (mode != Mouse_Mode::plain)
        return;
    // Must come before the returns below: a drag and a short click also hid the pointer and opened
    // a change, and both leave early.
    end_hidden_drag (*this, children, balance_id());
    if (dragged)
    {
        dragged = false;
        return;
    }
    // A still press of 399 ms changes nothing; one of 400 ms goes on to choose a mode.
    if (e.getLengthOfMousePress() < LONG_PRESS_MS)
        return;

    // The release position counts, not the press position. Letting go outside the button gives 0
    // and so sets stereo mode 0.
    const int m = quarter_mode ((int) e.position.x, (int) e.position.y, getWidth(), getHeight());
    children.change_value_complete_by_int (stereo_mode_id(), m);
    stereo_mode_panel_info.show_linked_values = true;
    show_balloons (m);
}

void EQ_LR_MS_Button::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! Mouse_Mode::is_plain_press (e))
        return;
    balance_panel_info.parameter_id = balance_id();
    children.parameter_text_editor.receive_input (balance_panel_info);
}

void EQ_LR_MS_Button::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const float d = wheel.deltaY;
    if (d == 0.0f)
        return;
    band_index = handler.selected_band();
    const int current = handler.record (children.shown_info(), band_index).stereo_mode;
    // One mode per wheel event whatever the size of the scroll, stopping at both ends: a step down
    // from 0 stays at 0.
    const int m = juce::jlimit (0, NUM_STEREO_MODES - 1, current + (d > 0.0f ? 1 : -1));
    children.change_value_complete_by_int (stereo_mode_id(), m);
    show_balloons (m);
    stereo_mode_panel_info.show_linked_values = true;
}

//==============================================================================
EQ_Output_Slider::EQ_Output_Slider (Editor_Children& hub, int module)
    : children (hub),
      output_id (ID::EQ::module_param ("output") (module == 0 ? 0 : 1)),
      module_index (module == 0 ? 0 : 1)
{
    setPaintingIsUnclipped (true);
}

void EQ_Output_Slider::mouseEnter (const juce::MouseEvent&)
{
    output_id = ID::EQ::module_param ("output") (module_index);
    panel_info.parameter_id = output_id;
    children.show_fukidashi (nullptr, &panel_info, nullptr);
    children.show_hint (hint);
}

void EQ_Output_Slider::mouseExit (const juce::MouseEvent&)
{
    panel_info.show_linked_values = false;
}

void EQ_Output_Slider::mouseDown (const juce::MouseEvent& e)
{
    button_held = true;
    children.mouse_handler.set_press (e);
    mode = Mouse_Mode::of (e);
    output_id = ID::EQ::module_param ("output") (module_index);
    panel_info.parameter_id = output_id;
    if (mode == Mouse_Mode::ctrl)
    {
        // Completes in one call, so no change stays open and mouseUp has nothing to end.
        children.reset_restore_value_complete (output_id);
        panel_info.show_linked_values = true;
    }
    else if (mode == Mouse_Mode::plain)
    {
        children.mouse_handler.hide_mouse_cursor();
        children.start_change_y (output_id, true);
        panel_info.show_linked_values = true;
    }
}

void EQ_Output_Slider::mouseDrag (const juce::MouseEvent& e)
{
    if (! button_held || mode != Mouse_Mode::plain)
        return;
    auto& mh = children.mouse_handler;
    const auto p = e.getScreenPosition().toFloat();
    children.change_value_y (output_id, (mh.last_mouse_position.y - p.y) * Mouse_Mode::drag_rate (e.mods), true, true);
    // Moved on after every event because the next one sends only the distance since this one;
    // otherwise earlier movement would be counted again.
    mh.last_mouse_position = p;
}

void EQ_Output_Slider::mouseUp (const juce::MouseEvent&)
{
    if (! button_held)
        return;
    button_held = false;
    if (mode != Mouse_Mode::plain)
        return;
    end_hidden_drag (*this, children, output_id);
}

void EQ_Output_Slider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! Mouse_Mode::is_plain_press (e))
        return;
    panel_info.parameter_id = ID::EQ::module_param ("output") (module_index);
    children.parameter_text_editor.receive_input (panel_info);
}

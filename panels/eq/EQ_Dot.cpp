/*
 * Turns pointer events on one band's handle into selection, dragging, typing and wheel edits; the
 * work on a press is done by helpers that take the handle itself. A press selects the band and
 * notifies before `press_by_mode` acts on it, and drags and releases count only while
 * `button_held` is set. The wheel needs no press: its modifier keys decide whether it changes the
 * shape or Q.
 */
#include "panels/eq/EQ_Dot.h"

#include "editor/Editor_Children.h"
#include "panels/eq/EQ_Band_Gestures.h"
#include "processor/Processor_Info.h"

using namespace EQ_Band_Gestures;

EQ_Dot::EQ_Dot (Editor_Children& hub, int module, int band)
    : children (hub),
      functions (hub, EQ_Param_Handler (module, hub)),
      handler (module, hub),
      module_index (module),
      band_index (juce::jlimit (0, EQ_Param_Handler::num_bands - 1, band)),
      freq_panel_info (handler.freq_info()),
      gain_panel_info (handler.gain_info()),
      q_panel_info (handler.q_info()),
      listen_press (hub)
{
    setPaintingIsUnclipped (true);
}

EQ_Dot::~EQ_Dot()
{
    listen_press.abandon_at_close();
}

void EQ_Dot::mouseEnter (const juce::MouseEvent&)
{
    children.shown_info().mark_changed();
    handler.select_band (band_index);
    children.notify();
    update_eq_fukidashi (children, handler, EQ_Slider_Type::two_d);
    children.hovered_eq_band_index = band_index;
    children.show_hint (hint);
}

void EQ_Dot::mouseExit (const juce::MouseEvent&)
{
    hide_linked (*this);
    children.hovered_eq_band_index = -1;
}

void EQ_Dot::mouseDown (const juce::MouseEvent& e)
{
    begin_press (*this, e, band_index);
    // Worked out anew on every press, because the band's shape may have changed since the last
    // one.
    q_on_y = ! handler.has_gain (band_index);
    show_linked (*this, EQ_Slider_Type::two_d);
    handler.select_band (band_index);
    children.notify();
    press_by_mode (*this, EQ_Slider_Type::two_d, band_index);
}

void EQ_Dot::mouseDrag (const juce::MouseEvent& e)
{
    if (button_held)
        drag_band (*this, e, EQ_Slider_Type::two_d, band_index);
}

void EQ_Dot::mouseUp (const juce::MouseEvent&)
{
    if (! button_held)
        return;
    // Cleared before the release is handled, so a repeated release or a late drag is ignored.
    button_held = false;
    release_band (*this, EQ_Slider_Type::two_d, band_index);
}

void EQ_Dot::mouseDoubleClick (const juce::MouseEvent& e)
{
    open_typing (*this, e, EQ_Slider_Type::two_d, band_index);
}

void EQ_Dot::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const float d = wheel.deltaY;
    if (d == 0.0f)
        return;
    wheel_mode = Mouse_Mode::of (e.mods);
    follow_band_with_pointer (e);

    if (wheel_mode == Mouse_Mode::alt)
    {
        // The opposite direction of the pad's.
        const int shape = handler.record (children.shown_info(), band_index).shape;
        // From shape 2, a positive delta gives 3 and a negative one gives 1.
        handler.change_shape (band_index, d > 0.0f ? shape + 1 : shape - 1);
    }
    else if ((wheel_mode == Mouse_Mode::plain || wheel_mode == Mouse_Mode::right) && handler.has_gain (band_index))
    {
        wheel_q_step (*this, e, band_index, d);
    }
}

void EQ_Dot::follow_band_with_pointer (const juce::MouseEvent& e)
{
    auto& mh = children.mouse_handler;
    mh.wheel_screen_position = e.getScreenPosition().toFloat();
    // The position as a fraction of the handle: (9, 9) in an 18 pixel square gives 0.5 both ways.
    // A handle without size gives 0 instead of dividing by zero.
    mh.wheel_relative_position = { getWidth() > 0 ? e.position.x / (float) getWidth() : 0.0f,
                                   getHeight() > 0 ? e.position.y / (float) getHeight() : 0.0f };
    mh.wheel_component = this;
    mh.move_after_wheel = true;
}

/*
 * Turns mouse input on an EQ control surface into edits of one band, with the same code serving
 * the main EQ and both side-chain EQs through the handler type. Press, drag, release and typing
 * are passed to the shared gesture functions together with the kind of control. The handler owns
 * the selection and band_index is a local copy, so handlers read the selection again before
 * relying on it.
 */
#include "panels/eq/EQXYPad.h"

#include "editor/Editor_Children.h"
#include "panels/eq/EQ_Band_Gestures.h"
#include "processor/Processor_Info.h"

using namespace EQ_Band_Gestures;

// A null panel info falls back to the handler's own, and the band is limited to 0..num_bands - 1.
template <typename H>
EQXYPad<H>::EQXYPad (Editor_Children& hub, const H& h, EQ_Slider_Type k, int band, Parameter_Panel_Info* f,
                     Parameter_Panel_Info* g, Parameter_Panel_Info* q)
    : children (hub),
      band_index (juce::jlimit (0, H::num_bands - 1, band)),
      functions (hub, h),
      handler (h),
      kind (k),
      freq_panel_info (f != nullptr ? f : h.freq_info()),
      gain_panel_info (g != nullptr ? g : h.gain_info()),
      q_panel_info (q != nullptr ? q : h.q_info()),
      listen_press (hub)
{
    setPaintingIsUnclipped (true);
}

template <typename H>
EQXYPad<H>::~EQXYPad()
{
    listen_press.abandon_at_close();
}

template <typename H>
void EQXYPad<H>::mouseEnter (const juce::MouseEvent&)
{
    band_index = handler.selected_band();
    update_eq_fukidashi (children, handler, kind);
    children.shown_info().mark_changed();
    children.show_hint (hint);
}

template <typename H>
void EQXYPad<H>::mouseExit (const juce::MouseEvent&)
{
    hide_linked (*this);
}

template <typename H>
void EQXYPad<H>::mouseDown (const juce::MouseEvent& e)
{
    begin_press (*this, e, band_index);
    // Read after begin_press, so the axis choice and the press itself use the band selected by
    // then.
    band_index = handler.selected_band();
    q_on_y = ! handler.has_gain (band_index);
    show_linked (*this, kind);
    press_by_mode (*this, kind, band_index);
}

template <typename H>
void EQXYPad<H>::mouseDrag (const juce::MouseEvent& e)
{
    if (button_held)
        drag_band (*this, e, kind, band_index);
}

template <typename H>
void EQXYPad<H>::mouseUp (const juce::MouseEvent&)
{
    if (! button_held)
        return;
    // Cleared before the release work, so a repeated mouseUp does nothing.
    button_held = false;
    release_band (*this, kind, band_index);
}

template <typename H>
void EQXYPad<H>::mouseDoubleClick (const juce::MouseEvent& e)
{
    open_typing (*this, e, kind, handler.selected_band());
}

template <typename H>
void EQXYPad<H>::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const float d = wheel.deltaY;
    // A sideways scroll has no direction to step in.
    if (d == 0.0f)
        return;
    wheel_mode = Mouse_Mode::of (e.mods);
    const int b = handler.selected_band();

    if (wheel_mode == Mouse_Mode::plain || wheel_mode == Mouse_Mode::right)
    {
        // With a button down the wheel changes Q; with none, only the two_d pad reacts, by moving
        // the selection.
        if (button_held || e.mods.isAnyMouseButtonDown())
        {
            // These drags already use Q as their own value, so the wheel leaves it alone.
            if (kind == EQ_Slider_Type::q || (kind == EQ_Slider_Type::two_d && ! handler.has_gain (b)))
                return;
            wheel_q_step (*this, e, b, d);
        }
        else if (kind == EQ_Slider_Type::two_d)
        {
            step_band (b, d);
        }
    }
    else if (wheel_mode == Mouse_Mode::alt)
    {
        const int shape = handler.record (children.shown_info(), b).shape;
        handler.change_shape (b, d > 0.0f ? shape - 1 : shape + 1);
    }
}

// Wheel up steps to the lower rank or index. The ends do not wrap: from 0, up gives -1, which is
// limited back to 0.
template <typename H>
void EQXYPad<H>::step_band (int from, float d)
{
    // By frequency rank on a main EQ, by band index on a side chain.
    constexpr int n = H::num_bands;
    const int step = d > 0.0f ? -1 : 1;
    int next;
    if (rank_of_band != nullptr && band_of_rank != nullptr)
    {
        const int r = juce::jlimit (0, n - 1, rank_of_band[from] + step);
        // The table's entry is limited too, so select_band gets a valid index.
        next = juce::jlimit (0, n - 1, band_of_rank[r]);
    }
    else
    {
        next = juce::jlimit (0, n - 1, from + step);
    }
    handler.select_band (next);
    if (! H::side_chain)
        children.notify();
    band_index = next;
    children.shown_info().mark_changed();
    update_eq_fukidashi (children, handler, kind);
}

// The member bodies are visible only here, so a new handler type needs its own line or linking
// fails.
template class EQXYPad<EQ_Param_Handler>;
template class EQXYPad<Comp_SC_EQ_Param_Handler>;
template class EQXYPad<Gate_SC_EQ_Param_Handler>;

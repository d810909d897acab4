/*
 * Previews a band by really selecting it while the pointer is over its button, and puts the
 * earlier selection back when the pointer leaves without a press. A press makes the preview
 * permanent by overwriting the remembered band. The release then toggles the band only if that
 * press did not change the selection.
 */
#include "panels/eq/EQ_Band_Select_Button.h"

#include "editor/Editor_Children.h"
#include "processor/Processor_Info.h"

template <typename H>
EQ_Band_Select_Button<H>::EQ_Band_Select_Button (Editor_Children& hub, const H& h, int band)
    : children (hub),
      functions (hub, h),
      handler (h),
      band_index (juce::jlimit (0, H::num_bands - 1, band))
{
    setPaintingIsUnclipped (true);
}

template <typename H>
void EQ_Band_Select_Button<H>::select (int band)
{
    handler.select_band (band);
    if (! H::side_chain)
        children.notify();
    update_eq_fukidashi (children, handler, EQ_Slider_Type::two_d);
}

template <typename H>
void EQ_Band_Select_Button<H>::mouseEnter (const juce::MouseEvent&)
{
    band_before_hover = handler.selected_band();
    select (band_index);
    pressed = false;
    children.show_hint (hint);
}

template <typename H>
void EQ_Band_Select_Button<H>::mouseExit (const juce::MouseEvent&)
{
    if (! pressed)
        select (band_before_hover);
}

template <typename H>
void EQ_Band_Select_Button<H>::mouseDown (const juce::MouseEvent& e)
{
    ignored_press = ! Mouse_Mode::is_plain_press (e);
    button_held = true;
    if (ignored_press)
        return;
    was_enabled = handler.record (children.shown_info(), handler.selected_band()).enabled;
    // With band 2 selected, the first click on band 4 only selects it; the second finds both
    // indices equal and toggles band 4 on release.
    if (band_before_hover != band_index)
    {
        band_before_hover = band_index;
        selected_by_press = true;
        select (band_index);
    }
    pressed = true;
}

template <typename H>
void EQ_Band_Select_Button<H>::mouseUp (const juce::MouseEvent&)
{
    if (! button_held || ignored_press)
    {
        button_held = ignored_press = false;
        return;
    }
    button_held = false;
    if (! selected_by_press)
        functions.set_enabled (band_index, ! was_enabled);
    selected_by_press = false;
}

// The member bodies live in this file and the header declares these instances extern, so a further
// handler type needs a line in both places.
template class EQ_Band_Select_Button<EQ_Param_Handler>;
template class EQ_Band_Select_Button<Comp_SC_EQ_Param_Handler>;
template class EQ_Band_Select_Button<Gate_SC_EQ_Param_Handler>;

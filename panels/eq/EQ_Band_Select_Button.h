#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <type_traits>

#include "editor/Float_Bounds.h"
#include "panels/eq/EQ_Functions.h"

class Editor_Children;

// One band's selector: hovering previews the band, a click keeps it, a click
// on the band that was already selected switches it on or off.
template <typename H>
class EQ_Band_Select_Button : public juce::Component
{
public:
    EQ_Band_Select_Button (Editor_Children& hub, const H& handler, int band_index);

    // A main EQ selector of module 0 or 1.
    template <typename HH = H, std::enable_if_t<std::is_same_v<HH, EQ_Param_Handler>, int> = 0>
    EQ_Band_Select_Button (Editor_Children& hub, int module_index, int band)
        : EQ_Band_Select_Button (hub, EQ_Param_Handler (module_index, hub), band)
    {
    }

    // A side-chain selector of band 0..2.
    template <typename HH = H, std::enable_if_t<! std::is_same_v<HH, EQ_Param_Handler>, int> = 0>
    EQ_Band_Select_Button (Editor_Children& hub, int band)
        : EQ_Band_Select_Button (hub, HH (hub), band)
    {
    }

    ~EQ_Band_Select_Button() override = default;

    juce::String hint { "EQ_Band_Select_Button." };
    Editor_Children& children;
    EQ_Functions<H> functions;
    H handler;
    const int band_index;
    int band_before_hover = 0;
    bool selected_by_press = false;
    bool pressed = false;
    bool was_enabled = false;
    juce::Rectangle<float> bounds;

    void set_float_bounds (juce::Rectangle<float> r, juce::Point<float> parent_origin = {})
    {
        apply_float_bounds (*this, bounds, r, parent_origin);
    }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    // Selects a band (main EQ: with a notify pulse) and points the balloons.
    void select (int band);
    // The press began with Ctrl, Alt or the right button: its release is
    // ignored too; so is a release whose press this button never saw.
    bool ignored_press = false;
    bool button_held = false;
};

extern template class EQ_Band_Select_Button<EQ_Param_Handler>;
extern template class EQ_Band_Select_Button<Comp_SC_EQ_Param_Handler>;
extern template class EQ_Band_Select_Button<Gate_SC_EQ_Param_Handler>;

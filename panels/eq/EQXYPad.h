#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <type_traits>

#include "editor/Float_Bounds.h"
#include "editor/balloons/Parameter_Panel_Info.h"
#include "panels/eq/EQ_Functions.h"
#include "panels/eq/EQ_Listen_Press.h"

class Editor_Children;

// The pads: the two-dimensional pad of the selected band, its gain,
// frequency and Q strips, and (main EQ) the value boxes beside the selected
// band's handle. Transparent hit areas; their panel draws them.
template <typename H>
class EQXYPad : public juce::Component
{
public:
    // Records left null are the handler's (the hub's records of its EQ).
    EQXYPad (Editor_Children& hub, const H& handler, EQ_Slider_Type kind, int band_index,
             Parameter_Panel_Info* freq_info = nullptr, Parameter_Panel_Info* gain_info = nullptr,
             Parameter_Panel_Info* q_info = nullptr);

    // A main EQ pad of module 0 or 1.
    template <typename HH = H, std::enable_if_t<std::is_same_v<HH, EQ_Param_Handler>, int> = 0>
    EQXYPad (Editor_Children& hub, int module_index, EQ_Slider_Type kind)
        : EQXYPad (hub, EQ_Param_Handler (module_index, hub), kind, 0)
    {
    }

    // A side-chain pad, on the compressor's or gate's records by default.
    template <typename HH = H, std::enable_if_t<! std::is_same_v<HH, EQ_Param_Handler>, int> = 0>
    EQXYPad (Editor_Children& hub, EQ_Slider_Type kind, int band_index = 0, Parameter_Panel_Info* freq_info = nullptr,
             Parameter_Panel_Info* gain_info = nullptr, Parameter_Panel_Info* q_info = nullptr)
        : EQXYPad (hub, HH (hub), kind, band_index, freq_info, gain_info, q_info)
    {
    }

    ~EQXYPad() override;

    Editor_Children& children;
    int mode = 0;
    int wheel_mode = 0;
    int band_index = 0;
    bool q_on_y = false;
    EQ_Functions<H> functions;
    H handler;
    EQ_Slider_Type kind;
    bool host_soloed = false;
    juce::String hint;
    Parameter_Panel_Info* freq_panel_info;
    Parameter_Panel_Info* gain_panel_info;
    Parameter_Panel_Info* q_panel_info;
    // The main panel's band order by frequency (null on side chains).
    int* rank_of_band = nullptr;
    int* band_of_rank = nullptr;
    bool dragged = false;
    bool was_enabled = false;
    // The owner's rectangle in editor pixels.
    juce::Rectangle<float> bounds;

    // The parent's top-left corner lies at `parent_origin` in editor pixels.
    void set_float_bounds (juce::Rectangle<float> r, juce::Point<float> parent_origin = {})
    {
        apply_float_bounds (*this, bounds, r, parent_origin);
    }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    // A mouse button went down on this pad and has not come up yet. A drag
    // or release without a press seen here (the press began on a widget
    // that has gone) is not this pad's.
    bool button_held = false;
    EQ_Listen_Press listen_press;

private:
    // A plain wheel step without a held button: the selected band moves to
    // the next lower band (d > 0) or the next higher one, stopping at the ends.
    void step_band (int from, float d);
};

extern template class EQXYPad<EQ_Param_Handler>;
extern template class EQXYPad<Comp_SC_EQ_Param_Handler>;
extern template class EQXYPad<Gate_SC_EQ_Param_Handler>;

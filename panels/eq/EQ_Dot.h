#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Float_Bounds.h"
#include "editor/balloons/Parameter_Panel_Info.h"
#include "panels/eq/EQ_Functions.h"
#include "panels/eq/EQ_Listen_Press.h"

class Editor_Children;

// A band handle on the main EQ display: a two-dimensional pad bound to its
// own band, which it selects when the pointer enters it.
class EQ_Dot : public juce::Component
{
public:
    EQ_Dot (Editor_Children& hub, int module_index, int band_index);
    ~EQ_Dot() override;

    Editor_Children& children;
    juce::String hint;
    EQ_Functions<EQ_Param_Handler> functions;
    EQ_Param_Handler handler;
    int mode = 0;
    int wheel_mode = 0;
    bool q_on_y = false;
    bool host_soloed = false;
    int module_index;
    const int band_index;
    bool dragged = false;
    bool was_enabled = false;
    Parameter_Panel_Info* freq_panel_info;
    Parameter_Panel_Info* gain_panel_info;
    Parameter_Panel_Info* q_panel_info;
    juce::Rectangle<float> bounds;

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

    bool button_held = false;
    EQ_Listen_Press listen_press;

private:
    // The band may move away from the pointer: the next tick puts the
    // pointer back on the handle.
    void follow_band_with_pointer (const juce::MouseEvent& e);
};

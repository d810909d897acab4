#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Float_Bounds.h"
#include "editor/balloons/Parameter_Panel_Info.h"
#include "processor/Communication_Module.h"

class Editor_Children;
class MouseHandler;

// The generic value control: an invisible hit area bound to up to four
// parameter IDs (horizontal drag, vertical drag, wheel, Ctrl+click reset).
// Its owner draws it from `bounds`.
class CSlider : public juce::Component
{
public:
    CSlider (Editor_Children& hub, const juce::String& x_id, const juce::String& y_id, const juce::String& wheel_id);
    CSlider (Editor_Children& hub, const juce::String& x_id, const juce::String& y_id, const juce::String& wheel_id,
             const juce::String& reset_id);
    ~CSlider() override = default;

    Editor_Children& children;
    MouseHandler* mouse_handler;
    juce::SharedResourcePointer<Communication_Module> communication_module;
    juce::String x_parameter_id;
    juce::String y_parameter_id;
    juce::String wheel_parameter_id;
    juce::String reset_parameter_id;
    bool invert_x = false;
    bool invert_y = false;
    bool link_x = false;
    bool allow_invert_x = false;
    bool link_y = true;
    bool allow_invert_y = true;
    bool dragged = false;
    float wheel_factor = 10.0f;
    int mode = 0;
    juce::String hint;
    Parameter_Panel_Info x_panel_info;
    Parameter_Panel_Info y_panel_info;
    Parameter_Panel_Info w_panel_info;
    Parameter_Panel_Info* typing_panel_info;
    juce::Rectangle<float> bounds;
    // Set while the pointer is over the slider (the paint shows labels then).
    bool hovered = false;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    virtual void on_mouse_down() {}
    virtual void on_mouse_up_without_drag() {}

    void set_float_bounds (juce::Rectangle<float> r) { apply_float_bounds (*this, bounds, r); }

    // Sets a balloon record's geometry, keeping its ID.
    static void set_geometry (Parameter_Panel_Info& info, juce::Point<float> tip, float angle, juce::Rectangle<float> ellipse);
};

// The distortion threshold: a press on a switched-off distortion switches it
// on; a click without drag on a running one switches it off.
class Distortion_Slider : public CSlider
{
public:
    using CSlider::CSlider;
    bool was_enabled = false;
    void on_mouse_down() override;
    void on_mouse_up_without_drag() override;
};

// Steps the distortion type: "Clip", "Tape", "Tube".
class Distortion_Type_Button : public juce::Component
{
public:
    explicit Distortion_Type_Button (Editor_Children& hub);
    ~Distortion_Type_Button() override = default;

    Editor_Children& children;
    juce::String hint;
    // The press was taken (not one with Ctrl, Alt or the right button).
    bool pressed = false;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
};

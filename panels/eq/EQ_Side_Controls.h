#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Float_Bounds.h"
#include "editor/balloons/Parameter_Panel_Info.h"
#include "panels/eq/EQ_Param_Handler.h"

class Editor_Children;

// The selected band's shape: the wheel steps through the shape codes.
class Eq_shape_button : public juce::Component
{
public:
    Eq_shape_button (Editor_Children& hub, int module_index);
    ~Eq_shape_button() override = default;

    Editor_Children& children;
    juce::String hint { "Eq_shape_button." };
    Parameter_Panel_Info panel_info;
    int module_index;
    EQ_Param_Handler handler;
    juce::Rectangle<float> bounds;

    void set_float_bounds (juce::Rectangle<float> r) { apply_float_bounds (*this, bounds, r); }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
};

// The selected band's stereo mode and balance: the wheel or a long press on
// a quarter (L, R / M, S) sets the mode, a vertical drag the balance.
class EQ_LR_MS_Button : public juce::Component
{
public:
    EQ_LR_MS_Button (Editor_Children& hub, int module_index);
    ~EQ_LR_MS_Button() override = default;

    int band_index = 0;
    juce::String hint { "EQ_LR_MS_Button." };
    Parameter_Panel_Info balance_panel_info;
    Parameter_Panel_Info stereo_mode_panel_info;
    Editor_Children& children;
    int module_index;
    EQ_Param_Handler handler;
    int mode = 0;
    bool dragged = false;
    juce::Rectangle<float> bounds;
    // A drag or release whose press this control never saw is not its own.
    bool button_held = false;

    // A press at least this long without movement chooses a stereo mode.
    static constexpr int LONG_PRESS_MS = 400;

    void set_float_bounds (juce::Rectangle<float> r) { apply_float_bounds (*this, bounds, r); }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    // The stereo mode a long press released at (x, y) chooses: the quarter's,
    // 0 outside the button.
    static int quarter_mode (int x, int y, int width, int height);

private:
    juce::String balance_id() const { return handler.id (band_index, "balance"); }
    juce::String stereo_mode_id() const { return handler.id (band_index, "stereo mode"); }
    // Balloons: "y" balance (not in stereo mode 0), "w" stereo mode.
    void show_balloons (int stereo_mode);
    // A cut's balance dragged down stays at 0 on every linked instance (an
    // inverted one mirrors the offset), each step set and announced.
    void hold_balance_at_zero();
};

// The module's output gain: vertical drag, Ctrl+click reset and restore,
// double-click typing. The wheel is the module switch's.
class EQ_Output_Slider : public juce::Component
{
public:
    EQ_Output_Slider (Editor_Children& hub, int module_index);
    ~EQ_Output_Slider() override = default;

    Parameter_Panel_Info panel_info;
    juce::String hint { "EQ_Output_Slider." };
    Editor_Children& children;
    int mode = 0;
    juce::String output_id;
    int module_index;
    juce::Rectangle<float> bounds;
    bool button_held = false;

    void set_float_bounds (juce::Rectangle<float> r) { apply_float_bounds (*this, bounds, r); }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
};

/*
 * Flips one on/off parameter per plain click, with a small tag object supplying the parameter ID,
 * the current state and an output ID. The tag goes through the hub to the shown instance on each
 * call, so a change of the shown instance needs no update here. A press sends 0 or 1 through the
 * hub, and entering or pressing while the switch is on loads the output ID into the balloon
 * record. The wheel then sends its steps to the ID held in that record, so the record has to be
 * filled before a wheel step can act.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Editor_Children.h"
#include "editor/Float_Bounds.h"
#include "editor/balloons/Parameter_Panel_Info.h"
#include "processor/Processor_Info.h"

// The tags of the switch family: which parameter a switch toggles, which
// mirror of the shown instance tells its state, and the output a wheel over
// a switched-on module adjusts (empty when none).
struct Bypass_Oversampling
{
    explicit Bypass_Oversampling (Editor_Children& hub) : children (hub) {}
    Editor_Children& children;
    juce::String get_parameter_id() const { return "oversampling enabled"; }
    bool get_state() const { return children.shown_info().oversampling_enabled; }
    juce::String get_output_id() const { return {}; }
};

struct Bypass_All
{
    explicit Bypass_All (Editor_Children& hub) : children (hub) {}
    Editor_Children& children;
    juce::String get_parameter_id() const { return "bypass"; }
    bool get_state() const { return children.shown_info().bypass; }
    juce::String get_output_id() const { return {}; }
};

struct Bypass_EQ
{
    // Module 0 selects "eqtop" and array slot 0, and any other value selects "eqbot" and slot 1.
    // The IDs and the state index apply the same test, so they cannot point at different modules.
    Bypass_EQ (Editor_Children& hub, int module) : children (hub), module_index (module) {}
    Editor_Children& children;
    int module_index;
    // The parts are joined without a separator, so module 1 gives "eqbotenabled".
    juce::String get_parameter_id() const { return juce::String (module_index == 0 ? "eqtop" : "eqbot") + "enabled"; }
    bool get_state() const { return children.shown_info().eq_enabled[module_index == 0 ? 0 : 1]; }
    juce::String get_output_id() const { return juce::String (module_index == 0 ? "eqtop" : "eqbot") + "output"; }
};

struct Bypass_EQ_Auto_Gain
{
    Bypass_EQ_Auto_Gain (Editor_Children& hub, int module) : children (hub), module_index (module) {}
    Editor_Children& children;
    int module_index;
    juce::String get_parameter_id() const { return juce::String (module_index == 0 ? "eqtop" : "eqbot") + "auto_gain_enabled"; }
    bool get_state() const { return children.shown_info().eq_auto_gain_enabled[module_index == 0 ? 0 : 1]; }
    // An empty output ID makes the wheel handler of Bypass_Button return early.
    juce::String get_output_id() const { return {}; }
};

struct Bypass_Comp
{
    explicit Bypass_Comp (Editor_Children& hub) : children (hub) {}
    Editor_Children& children;
    juce::String get_parameter_id() const { return "compenabled"; }
    bool get_state() const { return children.shown_info().comp.enabled; }
    juce::String get_output_id() const { return "compoutput"; }
};

struct Bypass_Comp_SC_EQ_Listen
{
    explicit Bypass_Comp_SC_EQ_Listen (Editor_Children& hub) : children (hub) {}
    Editor_Children& children;
    juce::String get_parameter_id() const { return "compsc_eq_listen_enabled"; }
    bool get_state() const { return children.shown_info().comp.sc_eq_listen_enabled; }
    juce::String get_output_id() const { return {}; }
};

struct Bypass_Gate
{
    explicit Bypass_Gate (Editor_Children& hub) : children (hub) {}
    Editor_Children& children;
    juce::String get_parameter_id() const { return "gateenabled"; }
    bool get_state() const { return children.shown_info().gate.enabled; }
    juce::String get_output_id() const { return "gateoutput"; }
};

struct Bypass_Gate_SC_EQ_Listen
{
    explicit Bypass_Gate_SC_EQ_Listen (Editor_Children& hub) : children (hub) {}
    Editor_Children& children;
    juce::String get_parameter_id() const { return "gatesc_eq_listen_enabled"; }
    bool get_state() const { return children.shown_info().gate.sc_eq_listen_enabled; }
    juce::String get_output_id() const { return {}; }
};

// An on/off parameter shown as a clickable word. The switch draws nothing
// and keeps no state: its owner draws the label in `bounds`, and every event
// reads the shown instance's state afresh.
template <typename T>
class Bypass_Button : public juce::Component
{
public:
    // The tag is built from the hub plus whatever else its constructor takes: Bypass_EQ needs a
    // module index here, Bypass_Comp nothing more.
    template <typename... Tag_Args>
    explicit Bypass_Button (Editor_Children& hub, Tag_Args... tag_args)
        : children (hub), tag (hub, tag_args...)
    {
        setPaintingIsUnclipped (true);
    }
    ~Bypass_Button() override = default;

    // The hub is handed the address of this record, so it is a member and not a local of the
    // function that shows the balloon.
    Parameter_Panel_Info panel_info;
    float wheel_factor = 10.0f;
    juce::String hint { "Bypass button" };
    juce::Rectangle<float> bounds;
    Editor_Children& children;
    T tag;

    void set_float_bounds (juce::Rectangle<float> r) { apply_float_bounds (*this, bounds, r); }

    void mouseEnter (const juce::MouseEvent&) override
    {
        show_output_balloon (tag.get_state());
        children.show_hint (hint);
    }

    // The output ID stays in the record; just the display of linked values ends.
    void mouseExit (const juce::MouseEvent&) override { panel_info.show_linked_values = false; }

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (! Mouse_Mode::is_plain_press (e))
            return;
        // The state is read once before the change and inverted for the balloon, so the balloon
        // does not depend on how soon the mirror follows the parameter.
        const bool was_on = tag.get_state();
        children.change_value_complete (tag.get_parameter_id(), was_on ? 0.0f : 1.0f);
        show_output_balloon (! was_on);
    }

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
    {
        // A sideways scroll is no wheel step.
        if (wheel.deltaY == 0.0f || tag.get_output_id().isEmpty() || ! tag.get_state() || panel_info.parameter_id.isEmpty())
            return;
        panel_info.show_linked_values = true;
        // With a wheel_factor of 10, a deltaY of 0.1 becomes a step of 1 before the modifier rate
        // is applied.
        children.change_value_complete_by_delta (panel_info.parameter_id, wheel.deltaY * wheel_factor * Mouse_Mode::drag_rate (e.mods));
    }

private:
    // The "w" balloon shows the module's output while the switch is on.
    void show_output_balloon (bool on)
    {
        // Switching off leaves the old output ID in panel_info. What stops the wheel then is its
        // get_state() test, not the test for an empty ID.
        if (on)
        {
            panel_info.parameter_id = tag.get_output_id();
            children.show_fukidashi (nullptr, nullptr, &panel_info);
        }
        else
        {
            children.show_fukidashi (nullptr, nullptr, nullptr);
        }
    }
};

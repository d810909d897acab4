#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Editor_Layout.h"
#include "editor/balloons/Parameter_Panel_Info.h"

class Editor_Children;
struct Processor_Info;

// Which track state a host mute or solo button shows and sets.
struct Presonus_Button_Mute_Handler
{
    static constexpr const char* context_id = "mute";
    static constexpr bool unset_all_on_double_click = false;
    static bool state (const Processor_Info& info);
};

struct Presonus_Button_Solo_Handler
{
    static constexpr const char* context_id = "solo";
    static constexpr bool unset_all_on_double_click = true;
    static bool state (const Processor_Info& info);
};

// Host track mute or solo of every linked instance, through each instance's
// host-context object. Changes no parameter: the host reports the new state
// back, and the paint shows it.
template <typename Handler>
class Presonus_Button : public juce::Component
{
public:
    explicit Presonus_Button (Editor_Children& hub);
    ~Presonus_Button() override = default;

    juce::String hint;
    Editor_Children& children;
    juce::String context_id { Handler::context_id };
    bool unset_all_on_double_click = Handler::unset_all_on_double_click;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // Every linked track follows the shown track's inverted state.
    void toggle_presonus();
    // Clears the state on every instance of the process.
    void unset_all();
};

// Ctrl+Shift+click anywhere in the editor toggles solo; a double-click
// with them unsolos every track.
class Presonus_Button_By_Shortcut_Listener : public juce::MouseListener
{
public:
    explicit Presonus_Button_By_Shortcut_Listener (Editor_Children& hub) : children (hub) {}
    ~Presonus_Button_By_Shortcut_Listener() override = default;
    Editor_Children& children;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
};

// The "sort" toggle of the selector strip.
class Sort_Button : public juce::Component
{
public:
    explicit Sort_Button (Editor_Children& hub) : children (hub) {}
    ~Sort_Button() override = default;
    juce::String hint { "Sort track buttons." };
    Editor_Children& children;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent&) override;
};

// The "hint" toggle: shows or hides the hint strip, resizing the window.
class Hint_Button : public juce::Component
{
public:
    explicit Hint_Button (Editor_Children& hub) : children (hub) {}
    ~Hint_Button() override = default;
    juce::String hint { "Show/hide this text." };
    Editor_Children& children;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent&) override;
};

// One module tab: click shows the module (or switches the shown one on and
// off), a left drag re-orders the chain, a right drag adjusts the module's
// output and Ctrl+right resets it.
class Module_Button : public juce::Component
{
public:
    Module_Button (Editor_Children& hub, int module, int initial_slot, const juce::String& enable_id, const juce::String& output_id);
    ~Module_Button() override = default;

    static constexpr float SLOT_PITCH = Layout::MODULE_TAB_PITCH;

    float drag_offset_x = 0.0f;
    int slot;
    int module_index;
    bool is_dragging = false;
    juce::String hint;
    Editor_Children& children;
    int mode = 0;
    int slot_shift = 0;
    float mouse_down_x = 0.0f;
    bool dragged = false;
    juce::String enabled_parameter_id;
    juce::String output_parameter_id;
    Parameter_Panel_Info output_panel_info;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // The balloon follows the tab's slot.
    void place_balloon();
};

// The wheel over a compressor or gate control shows the other of the two.
class Comp_Gate_Switch_Listener : public juce::MouseListener
{
public:
    explicit Comp_Gate_Switch_Listener (Editor_Children& hub) : children (hub) {}
    ~Comp_Gate_Switch_Listener() override = default;
    Editor_Children& children;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
};

// A finished resize reaches the host as one edit.
class Resize_Scale_Mouse_Listener : public juce::MouseListener
{
public:
    explicit Resize_Scale_Mouse_Listener (Editor_Children& hub) : children (hub) {}
    ~Resize_Scale_Mouse_Listener() override = default;
    Editor_Children& children;
    void mouseUp (const juce::MouseEvent&) override;
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Animation_Task.h"
#include "editor/balloons/Parameter_Panel_Info.h"
#include "editor/controls/Keyboard_Capture.h"

#include <vector>

class Editor_Children;

// A value balloon: a black ellipse with a tail pointing at the control, and
// the parameter's name (hovering) or the linked instances' values (pressed or
// turned). An always-on-top child whose bounds are what it draws, kept so
// by `update_bounds`, so that every repaint that meets the balloon, partial
// or whole, paints it; it takes no mouse events.
class Fukidashi_Painter : public juce::Component
{
public:
    class Fade_In_Task final : public Animation_Task_Base
    {
    public:
        Fade_In_Task (Editor_Children& hub, Fukidashi_Painter& p) : Animation_Task_Base (hub, 0.0033333334f), painter (p) {}
        void handle_animation() override;
        Fukidashi_Painter& painter;
    };

    class Fade_Out_Task final : public Animation_Task_Base
    {
    public:
        Fade_Out_Task (Editor_Children& hub, Fukidashi_Painter& p) : Animation_Task_Base (hub, 0.0033333334f), painter (p) {}
        void handle_animation() override;
        Fukidashi_Painter& painter;
    };

    Fukidashi_Painter (Editor_Children& hub, const juce::String& painter_name);
    ~Fukidashi_Painter() override;

    Fade_In_Task fade_in_task;
    Fade_Out_Task fade_out_task;
    Parameter_Panel_Info* shown_panel_info = nullptr;
    Parameter_Panel_Info* panel_info = nullptr;
    juce::String name;
    Editor_Children& children;

    // Shows the record (fading in) or, with null, hides the balloon (fading
    // out; the record stays drawn until the fade is over).
    void set_panel_info (Parameter_Panel_Info* p);

    void alphaChanged() override {}
    void paint (juce::Graphics& g) override;

    // The editor's pixels the shown balloon covers (empty with none), and
    // the bounds made equal to them; the editor calls this every tick, as
    // tips follow their controls and rows follow the linked instances.
    juce::Rectangle<int> drawn_area() const;
    void update_bounds();

    // The step that ends a hide, 253 ms after it was asked for (driven by a
    // timer the painter owns, so it never outlives the painter).
    void finish_hide();
    bool is_hide_pending() const { return hide_timer.isTimerRunning(); }

private:
    // Tail, ellipse and corner label of the shown record, in editor pixels.
    struct Geometry
    {
        float s = 1.0f, line = 0.0f, text_top = 0.0f;
        juce::Path tail;
        juce::Rectangle<float> ellipse, corner;
    };
    Geometry geometry() const;

    struct Hide_Timer final : juce::Timer
    {
        explicit Hide_Timer (Fukidashi_Painter& p) : painter (p) {}
        void timerCallback() override { painter.finish_hide(); }
        Fukidashi_Painter& painter;
    };
    Hide_Timer hide_timer { *this };

    JUCE_DECLARE_NON_COPYABLE (Fukidashi_Painter)
};

// The single-line box a value is typed into, over the balloon's ellipse.
// While it is open every key goes to it: the window holds the keyboard, and
// a key JUCE hands to the editor or its window instead (JUCE moves its own
// focus back to the editor on a late focus event) is passed on to the box,
// so that no shortcut acts meanwhile.
class Parameter_Text_Editor : public juce::TextEditor,
                              private juce::Timer
{
public:
    explicit Parameter_Text_Editor (Editor_Children& hub);
    ~Parameter_Text_Editor() override;

    Editor_Children& children;

    void visibilityChanged() override;
    void timerCallback() override;
    void update_font();
    // Opens the box on the record's value; Return applies the text to every
    // linked instance, Escape closes it.
    void receive_input (Parameter_Panel_Info& info);
    // Closes the box without applying anything.
    void cancel();
    bool is_open() const { return typing_panel_info != nullptr && isVisible(); }
    // A key that reached another component of the editor while the box is
    // open: the box takes JUCE's focus back and handles it. Always true
    // while open, so nothing else acts on it.
    bool take_key (const juce::KeyPress& key);

    // The record being typed into, while the box is open.
    Parameter_Panel_Info* typing_panel_info = nullptr;
    const Keyboard_Capture& keyboard() const { return keyboard_capture; }

private:
    void apply();
    void close();
    // The key listeners on the editor and every component above it, while
    // the box is open.
    void route_keys();
    void stop_routing_keys();

    struct Key_Router final : juce::KeyListener
    {
        explicit Key_Router (Parameter_Text_Editor& b) : box (b) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return box.take_key (key); }
        Parameter_Text_Editor& box;
    };
    Key_Router key_router { *this };
    std::vector<juce::Component::SafePointer<juce::Component>> routed;
    Keyboard_Capture keyboard_capture;
    juce::Value text_value;

    JUCE_DECLARE_NON_COPYABLE (Parameter_Text_Editor)
};

// Covers the editor while a value is typed: a click or wheel turn anywhere
// outside the box cancels the typing.
class Cancel_Text_Input_Componenet : public juce::Component
{
public:
    explicit Cancel_Text_Input_Componenet (Editor_Children& hub) : children (hub) {}
    ~Cancel_Text_Input_Componenet() override = default;

    Editor_Children& children;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
};

// Hides every balloon when the pointer enters what it is attached to (the
// editor's background, a panel's background, the tab and strip areas).
class Fukidashi_Fade_Out_Mouse_Listener : public juce::MouseListener
{
public:
    explicit Fukidashi_Fade_Out_Mouse_Listener (Editor_Children& hub) : children (hub) {}
    Editor_Children& children;
    void mouseEnter (const juce::MouseEvent&) override;
};

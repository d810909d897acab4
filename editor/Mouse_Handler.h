#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Pointer_Control.h"

class Editor_Children;

// Modifier codes of a mouse-down, tested in this order: Alt (any button),
// Ctrl+right, right, Ctrl+Shift+left, Ctrl+left, anything else.
namespace Mouse_Mode
{
inline constexpr int plain = 0;
inline constexpr int right = 1;
inline constexpr int ctrl = 2;
inline constexpr int alt = 4;
inline constexpr int ctrl_right = 8;
inline constexpr int ctrl_shift = 16;

int of (const juce::ModifierKeys& mods);
inline int of (const juce::MouseEvent& e) { return of (e.mods); }

// Plain buttons ignore presses that involve Ctrl, Alt or the right button.
inline bool is_plain_press (const juce::MouseEvent& e)
{
    return ! (e.mods.isCtrlDown() || e.mods.isAltDown() || e.mods.isRightButtonDown());
}

// Normalised change per pixel of a drag step.
inline float drag_rate (const juce::ModifierKeys& mods) { return mods.isShiftDown() ? 0.0002f : 0.0006f; }
} // namespace Mouse_Mode

// Pointer bookkeeping shared by every widget of one editor: where a press
// began, the last drag step, and a pointer move deferred from a wheel step.
class MouseHandler
{
public:
    MouseHandler() = default;
    // An editor closed in the middle of a drag leaves the pointer visible.
    ~MouseHandler();

    juce::Point<float> mouse_down_position;
    juce::Point<float> last_mouse_position;
    juce::Point<float> relative_position_on_down;
    juce::Point<float> wheel_screen_position;
    juce::Point<float> wheel_relative_position;
    juce::Component::SafePointer<juce::Component> wheel_component;
    bool move_after_wheel = false;

    // The press positions every gesture-starting mouse-down records.
    void set_press (const juce::MouseEvent& e);
    // Hides the pointer for a drag (unbounded movement).
    void hide_mouse_cursor();
    // Ends the hidden drag and shows the pointer where it is, kept on the control.
    void show_mouse_cursor (const juce::Component& control);
    // Puts the pointer back on the control where the press began.
    void set_mouse_position_on_up (const juce::Component& control);
    void set_mouse_position_given_mouse_wheel_move();

    bool is_hiding_pointer() const noexcept { return hiding; }

private:
    bool hiding = false;
    juce::Point<float> position_before_hiding;

    JUCE_DECLARE_NON_COPYABLE (MouseHandler)
};

// Keeps the pointer's events with the editor whose window the pointer is in,
// and ends the hover feedback when the pointer leaves the window.
//
// JUCE 7 reckons every embedded window from one parent position shared by
// all of them, so to it the windows of several open editors lie on top of
// each other, and it hands the pointer's events to whichever was brought to
// the front last (the last one clicked). Listening to every mouse event of
// its editor, this brings the editor under the pointer to the front of
// JUCE's window order (a reorder of JUCE's list only, no request to the
// window system): when the pointer leaves its window for another editor's,
// before that editor's events come; and when an event reached it although
// the pointer is in another editor's window, it hands the pointer over.
class Pointer_Window_Listener : public juce::MouseListener
{
public:
    explicit Pointer_Window_Listener (Editor_Children& hub) : children (hub) {}
    ~Pointer_Window_Listener() override;

    Editor_Children& children;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    // The open editor whose window the pointer is in, and where in it; null
    // when it is in none or only one editor is open.
    static juce::Component* editor_under_pointer (const Editor_Children& hub, Pointer_Control::Pointer_Window& where);

private:
    // Gives the pointer to `editor`: its window to the front of JUCE's
    // order, then (later, once the event that went astray is over) a move
    // where the pointer is, so that its control under the pointer hears the
    // entry.
    void hand_over (juce::Component& editor);

    JUCE_DECLARE_WEAK_REFERENCEABLE (Pointer_Window_Listener)
};

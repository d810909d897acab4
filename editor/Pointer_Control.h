#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Everything the editor does with the system pointer goes through here:
// hiding it with unbounded movement during drags, reading and moving it.
// JUCE's X11 code dereferences the display without checking, so the default
// control does nothing when no display is open; tests install their own.
class Pointer_Control
{
public:
    virtual ~Pointer_Control() = default;

    // Unbounded movement hides the pointer and lets drags run past the
    // screen edges; switching it off shows the pointer again.
    virtual void set_unbounded_movement (bool enabled) = 0;
    virtual bool is_unbounded() const = 0;
    virtual juce::Point<float> get_position() const = 0;
    virtual void set_position (juce::Point<float> screen_position) = 0;

    // The innermost window the pointer is in, as the window system has it,
    // and the pointer's place in that window's pixels; window 0 when none
    // is known (no display, or a control that does not say).
    struct Pointer_Window
    {
        juce::uint64 window = 0;
        juce::Point<int> position;
    };
    virtual Pointer_Window window_under_pointer() const { return {}; }

    // The control in use: the system's, or the one a test installed.
    static Pointer_Control& get();
    // Installs `replacement` (null restores the system's); the caller keeps
    // ownership and must remove it before destroying it.
    static void set_override (Pointer_Control* replacement);
};

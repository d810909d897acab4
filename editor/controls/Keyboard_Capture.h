#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// While a value is typed, the keyboard belongs to the editor's window. JUCE
// gets keys only where X sends them, and a host that embeds us without
// speaking XEmbed keeps X's focus on its own windows (or takes it back), so
// the window takes the input focus itself and grabs the keyboard; both go
// back when the typing ends. Does nothing without an X display.
class Keyboard_Capture
{
public:
    Keyboard_Capture() = default;
    ~Keyboard_Capture() { release(); }

    // Takes X's input focus and the keyboard for the window `c` is shown in.
    // Taking it again while held only takes the focus again.
    void take (const juce::Component& c);
    // Ungrabs and gives the focus back to the window that had it, if it is
    // still there and our window still holds it.
    void release();

    bool is_held() const noexcept { return window != 0; }
    // Whether a pointer button is down outside the held window: a click in
    // the host, which the grab keeps from reaching us as a loss of focus.
    bool button_down_outside() const;
    // Whether the keyboard grab succeeded (another client may hold one).
    bool is_grabbed() const noexcept { return grabbed; }

private:
    unsigned long window = 0;
    unsigned long previous_focus = 0;
    int previous_revert = 0;
    bool grabbed = false;

    JUCE_DECLARE_NON_COPYABLE (Keyboard_Capture)
};

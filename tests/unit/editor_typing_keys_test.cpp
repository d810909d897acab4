// The value box while it is open: every key is its own, wherever JUCE hands
// the key (to the box, or back to the editor after a late focus event of the
// window system); the editor's mute and solo keys act again once it closes.
#include "tests/support/editor_test_support.h"

namespace editor_test
{
namespace
{
using Typing_Keys = Editor_Fixture;

// A key as the editor's window delivers it: to JUCE's focused component,
// or the window's own component when none has the focus.
void press (juce::Component& window, juce::juce_wchar c)
{
    if (auto* peer = window.getPeer())
        peer->handleKeyPress (juce::KeyPress ((int) c, {}, c));
}

void press_key (juce::Component& window, int code)
{
    if (auto* peer = window.getPeer())
        peer->handleKeyPress (juce::KeyPress (code));
}
} // namespace

TEST_F (Typing_Keys, KeysTheWindowHandsToTheEditorGoToTheOpenBoxAndNoShortcutActs)
{
    open (1, 0.5f);
    Fake_Host_Context track (*processors[0]);
    auto& box = hub().parameter_text_editor;
    auto& s = editor->input_slider;

    for (const bool focus_back_to_editor : { false, true })
    {
        SCOPED_TRACE (focus_back_to_editor ? "JUCE's focus back on the editor" : "the box focused");
        mouse->double_click (s, Synthetic_Mouse::centre (s));
        ASSERT_TRUE (box.is_open());
        if (focus_back_to_editor)
        {
            // What a late focus-in of the window does: JUCE gives its focus
            // to the component that had it before the box opened.
            editor->grabKeyboardFocus();
        }
        for (const auto c : juce::String ("-6 ms"))
            press (*editor, c);
        // The editor's own handler, called as a key reaching it would be.
        EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('s', {}, 's')));
        press_key (*editor, juce::KeyPress::backspaceKey);
        EXPECT_EQ (box.getText(), "-6 ms");
        press_key (*editor, juce::KeyPress::returnKey);
        pump_messages (30);
        EXPECT_FALSE (box.isVisible());
        EXPECT_NEAR (plain (0, "input"), -6.0f, 1e-3f);
        EXPECT_TRUE (track.calls.empty()) << "a key acted as the mute or solo shortcut";
        set_plain (0, "input", 0.0f);
    }

    // Closed: "m" mutes again.
    press (*editor, 'm');
    ASSERT_EQ (track.calls.size(), 1u);
    EXPECT_EQ (track.calls[0], (std::pair<juce::String, int> ("mute", 1)));
}

TEST_F (Typing_Keys, EscapeClosesTheBoxAndKeepsTheValue)
{
    open (1, 0.5f);
    Fake_Host_Context track (*processors[0]);
    auto& box = hub().parameter_text_editor;
    auto& s = editor->input_slider;
    const float before = value (0, "input");
    mouse->double_click (s, Synthetic_Mouse::centre (s));
    ASSERT_TRUE (box.is_open());
    editor->grabKeyboardFocus();
    for (const auto c : juce::String ("-12"))
        press (*editor, c);
    press_key (*editor, juce::KeyPress::escapeKey);
    pump_messages (30);
    EXPECT_FALSE (box.isVisible());
    EXPECT_FALSE (hub().cancel_text_input_component.isVisible());
    EXPECT_EQ (value (0, "input"), before);
    EXPECT_TRUE (track.calls.empty());
}

} // namespace editor_test


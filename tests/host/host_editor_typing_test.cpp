// Typed values through the real keyboard, in the console host's X11 view on
// a desktop with a click-to-focus window manager: a host whose window speaks
// no XEmbed, which keeps or takes back X's focus as it likes.
#include "tests/support/desktop_test_support.h"

namespace host_test
{
namespace
{
using namespace std::chrono_literals;

// The host track's mute and solo as the plug-in set them.
std::vector<std::string> track_changes (const Loaded_Plugin& plugin)
{
    std::vector<std::string> out;
    for (auto& c : plugin.handler().context_calls())
        if (c.kind == Context_Call::Kind::set_int && (c.id == "mute" || c.id == "solo"))
            out.push_back (c.id + "=" + std::to_string ((int) c.value));
    return out;
}

// The editor of one instance on a track, shown under openbox.
struct Typing_Desk
{
    Window_Manager wm;
    Open_Editor editor;
    std::unique_ptr<Loaded_Plugin>& plugin { editor.plugin };
    std::unique_ptr<Plug_View_Host>& view { editor.view };

    ::testing::AssertionResult open()
    {
        if (! wm.start())
            return ::testing::AssertionFailure() << "openbox did not start";
        Loaded_Plugin::Options options;
        options.presonus_track = Fake_Track { "Vocal Lead", 0x336699, 0, 0, 1 };
        if (auto opened = editor.open (0ms, std::nullopt, options); ! opened)
            return opened;
        // The window manager maps and places the window.
        if (! view->pump_until ([&] { return view->capture().has_value(); }, 5s))
            return ::testing::AssertionFailure() << "the window never showed";
        view->pump (500ms);
        return ::testing::AssertionSuccess();
    }

    double value (const std::string& id) const { return plugin->normalized_value (param (*plugin, id).id); }
    double value_of_text (const std::string& id, const std::string& text) const { return change (*plugin, id, text).normalized; }

    void double_click (const Editor_Point& p)
    {
        pointer_to (*view, p);
        view->pump (150ms);
        xdotool ("click --repeat 2 --delay 80 1");
        view->pump (400ms);
    }

    // Keys as a person types them, one after another, with the editor's
    // loop running in between.
    void type (const std::string& text)
    {
        xdotool ("type --delay 40 -- '" + text + "'");
        view->pump (200ms);
    }

    void key (const std::string& keys)
    {
        xdotool ("key --delay 40 " + keys);
        view->pump (300ms);
    }
};

const Editor_Point eq1_thumbnail { "EQ1 thumbnail", 784, 1296 };

struct Typing_Case
{
    const char* control;
    Editor_Point at;
    const char* id;
    // Typed after the double-click, with editing keys in between; the box
    // then holds `meant`.
    std::vector<std::pair<const char*, const char*>> keys;   // {text to type, keys to press}
    const char* meant;
    bool on_eq1;
};

const Typing_Case typing_cases[] = {
    { "attack knob", { "attack", 406, 904 }, "compattack", { { "5 msx", "BackSpace" } }, "5 ms", false },
    { "input slider", { "input", 2067, 350 }, "input", { { "2 dB", "Home" }, { "-1", "" } }, "-12 dB", false },
    { "EQ band 4 gain", { "band 4", 1087, 870 }, "eqtop4gain", { { "3.5 dB", "" } }, "3.5 dB", true },
};

enum class Host_Focus
{
    // X's focus stays where the window manager and the editor put it.
    left_alone,
    // The host takes X's focus back to its own window once the box is open,
    // and the pointer leaves the plug-in: X would send every key to the host.
    taken_by_host,
};

void run_case (Typing_Desk& desk, const Typing_Case& c, Host_Focus focus)
{
    auto& view = *desk.view;
    if (c.on_eq1)
    {
        // The first equaliser, shown by hovering its thumbnail.
        pointer_to (view, eq1_thumbnail);
        view.pump (1500ms);
    }
    const double before = desk.value (c.id);
    const double expected = desk.value_of_text (c.id, c.meant);
    ASSERT_NE (before, expected) << "the case must change the value";
    desk.plugin->handler().clear_context_calls();
    const int host_keys = view.host_key_presses();

    desk.double_click (c.at);
    if (focus == Host_Focus::taken_by_host)
    {
        ASSERT_TRUE (view.focus_host_window());
        const auto size = view.view_size();
        ASSERT_TRUE (size);
        pointer_to (view, std::pair<int, int> { size->width + 40, size->height / 2 });
        view.pump (200ms);
    }
    for (const auto& [text, keys] : c.keys)
    {
        desk.type (text);
        if (*keys != 0)
            desk.key (keys);
    }
    desk.key ("Return");

    EXPECT_NEAR (desk.value (c.id), expected, 1.0e-6) << "the typed \"" << c.meant << "\" did not arrive";
    EXPECT_EQ (track_changes (*desk.plugin), std::vector<std::string> {}) << "keys acted as the editor's shortcuts";
    view.pump (100ms);
    EXPECT_EQ (view.host_key_presses(), host_keys) << "keys reached the host";
}
} // namespace

// Double-click, type the value with its unit (editing it on the way), Return:
// the controller has the value, and neither the editor's mute and solo keys
// nor the host saw a key, wherever the host keeps X's focus.
TEST (HostEditorTyping, TypedValuesWithTheirUnitsArriveAndNoKeyActsElsewhere)
{
    if (! Window_Manager::available())
        GTEST_SKIP() << "needs an X display, xdotool and openbox";
    for (const auto focus : { Host_Focus::left_alone, Host_Focus::taken_by_host })
    {
        SCOPED_TRACE (focus == Host_Focus::left_alone ? "focus left alone" : "focus taken by the host");
        Typing_Desk desk;
        ASSERT_TRUE (desk.open());
        for (const auto& c : typing_cases)
        {
            SCOPED_TRACE (c.control);
            run_case (desk, c, focus);
        }
        desk.view->close();
    }
}

// Escape closes the box and keeps the value; then the keys are the editor's
// shortcuts again, and the mute key mutes the host track once.
TEST (HostEditorTyping, EscapeLeavesTheValueAndTheShortcutsComeBack)
{
    if (! Window_Manager::available())
        GTEST_SKIP() << "needs an X display, xdotool and openbox";
    Typing_Desk desk;
    ASSERT_TRUE (desk.open());
    auto& view = *desk.view;
    for (const auto& c : typing_cases)
    {
        SCOPED_TRACE (c.control);
        if (c.on_eq1)
        {
            pointer_to (view, eq1_thumbnail);
            view.pump (1500ms);
        }
        const double before = desk.value (c.id);
        desk.plugin->handler().clear_context_calls();
        desk.double_click (c.at);
        desk.type (c.meant);
        desk.key ("Escape");
        EXPECT_EQ (desk.value (c.id), before);
        EXPECT_EQ (track_changes (*desk.plugin), std::vector<std::string> {});

        // Closed: "m" is the mute key again (and the value stays).
        desk.key ("m");
        EXPECT_EQ (desk.value (c.id), before);
        const auto changes = track_changes (*desk.plugin);
        ASSERT_EQ (changes.size(), 1u) << "the mute key did not act after the box closed";
        EXPECT_EQ (changes.front(), "mute=1");
        // The editor learns the track's new state at its next look at the
        // host (every 500 ms); the second key unmutes after that.
        view.pump (700ms);
        desk.key ("m");
        EXPECT_EQ (track_changes (*desk.plugin).back(), "mute=0");
    }
    view.close();
}

// A click in the host while the box is open drops the typed value, as a
// click outside the box does inside the editor, and the keyboard goes back.
TEST (HostEditorTyping, AClickOutsideTheWindowDropsTheValueAndGivesBackTheKeyboard)
{
    if (! Window_Manager::available())
        GTEST_SKIP() << "needs an X display, xdotool and openbox";
    Typing_Desk desk;
    ASSERT_TRUE (desk.open());
    auto& view = *desk.view;
    const auto& c = typing_cases[0];
    const double before = desk.value (c.id);
    desk.plugin->handler().clear_context_calls();
    desk.double_click (c.at);
    desk.type (c.meant);
    EXPECT_TRUE (keyboard_grabbed_elsewhere()) << "the open box holds the keyboard";

    const auto size = view.view_size();
    ASSERT_TRUE (size);
    pointer_to (view, std::pair<int, int> { size->width + 40, size->height / 2 });
    view.pump (150ms);
    // A click as a person makes it, the button down for a moment.
    xdotool ("mousedown 1");
    view.pump (80ms);
    xdotool ("mouseup 1");
    view.pump (400ms);
    EXPECT_FALSE (keyboard_grabbed_elsewhere()) << "the keyboard stayed grabbed after a click in the host";

    desk.key ("Return");
    EXPECT_EQ (desk.value (c.id), before) << "the typed value arrived after a click outside";
    EXPECT_EQ (track_changes (*desk.plugin), std::vector<std::string> {});
    view.close();
}

} // namespace host_test

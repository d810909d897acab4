// Typing and hovering in Ardour's own GUI, on a private Xvfb server with
// openbox (a click-to-focus window manager, as on a desktop): the plug-in's
// window sits in Ardour's, which speaks no XEmbed to it and keeps X's focus
// for itself. A double-click on a control, a value typed with its unit and
// Return reach the plug-in; Escape leaves the value; the track's mute and
// solo never change while typing. With two editors open, each shows the
// hover of the pointer over it, whichever was clicked last.
#include "ardour_gui_support.h"
#include "tests/support/plugin_test_support.h"

#include <cmath>
#include <thread>

namespace ardour_test
{
namespace
{
using namespace std::chrono_literals;

// Ardour's GUI on a session of ours, on a private Xvfb server with openbox.
Ardour_Gui_Options on_a_desktop()
{
    Ardour_Gui_Options options;
    options.total = 300s;
    options.window_manager = true;
    options.xdotool_limit = 20s;
    return options;
}
} // namespace

TEST_F (Ardour_Test, GuiTypedValuesReachThePluginAndNoKeyMutesOrSolosTheTrack)
{
    Ardour_Gui desk (folder, environment(), on_a_desktop());
    const auto& ours = our_view();
    ASSERT_FALSE (ours.name.empty());
    ASSERT_NO_FATAL_FAILURE (start_gui (desk, "gui_session.lua"));
    const auto session_file = folder / "session" / "gui.ardour";

    const auto title = "Strip: " + ours.name + " (by " + ours.vendor + ") [VST3]";
    const auto plugin_window = desk.open_editor (0, 1, title);
    ASSERT_TRUE (plugin_window) << "double-clicks on the insert opened no \"" << title << "\"; " << desk.state();
    ASSERT_TRUE (desk.editor_in (*plugin_window)) << "no editor inside Ardour's plug-in window; " << desk.state();
    std::this_thread::sleep_for (1500ms);
    const auto editor = desk.editor_in (*plugin_window);
    ASSERT_TRUE (editor);
    const double s = editor->width / 2199.0;
    const auto double_click = [&] (double dx, double dy) {
        desk.xdotool ({ "mousemove", std::to_string (editor->root_x + (int) std::lround (dx * s)),
                        std::to_string (editor->root_y + (int) std::lround (dy * s)) });
        std::this_thread::sleep_for (300ms);
        desk.xdotool ({ "click", "--repeat", "2", "--delay", "80", "1" });
        std::this_thread::sleep_for (600ms);
    };
    const auto type = [&] (const std::string& text) {
        desk.xdotool ({ "type", "--delay", "60", "--", text });
        std::this_thread::sleep_for (400ms);
    };
    const auto key = [&] (const std::string& keys) {
        desk.xdotool ({ "key", "--delay", "60", keys });
        std::this_thread::sleep_for (600ms);
    };

    // The attack knob: "5 ms" holds the editor's mute and solo keys.
    double_click (406, 904);
    type ("5 ms");
    key ("Return");
    // The input slider: a value typed, then dropped with Escape.
    double_click (2067, 350);
    type ("-6 dB");
    key ("Escape");
    ASSERT_TRUE (desk.gui.running()) << "Ardour ended while typing; " << desk.state();
    save_screen (desk.display(), folder / "typed.ppm");

    // Saved from Ardour's main window, where its own keys go.
    desk.xdotool ({ "windowactivate", "--sync", std::to_string (desk.main_window->id) });
    std::this_thread::sleep_for (500ms);
    const auto saved_before = fs::last_write_time (session_file);
    key ("ctrl+s");
    EXPECT_TRUE (poll_until ([&] { return fs::last_write_time (session_file) != saved_before; }, desk.within (20s)))
        << "Ardour did not save; " << desk.state();

    const auto saved = read_saved_strip (session_file);
    ASSERT_TRUE (saved.state) << "no state of the plug-in in " << session_file;
    EXPECT_EQ (saved.mute, "0") << "typing muted the track";
    EXPECT_EQ (saved.solo, "0") << "typing soloed the track";
    auto plugin = host_test::make_plugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->set_state (*saved.state), Steinberg::kResultOk);
    EXPECT_NEAR (plugin->normalized_value (our_parameter ("compattack").id), our_value ("compattack", "5 ms"), 1e-6)
        << "the typed attack did not arrive";
    const auto input = our_parameter ("input");
    EXPECT_NEAR (plugin->normalized_value (input.id), input.default_normalized, 1e-6) << "Escape did not leave the input";
    desk.save_and_quit();
}

// Two editors open side by side: after a click in one, the pointer over the
// other's input knob shows the balloon and hint in that other one alone.
TEST_F (Ardour_Test, GuiTwoEditorsEachShowTheHoverOfThePointerOverIt)
{
    Ardour_Gui desk (folder, environment(), on_a_desktop());
    const auto& ours = our_view();
    ASSERT_FALSE (ours.name.empty());
    ASSERT_NO_FATAL_FAILURE (start_gui (desk, "gui_two_tracks.lua"));

    const char* names[2] = { "Vocal Lead", "Bass DI" };
    std::string titles[2];
    std::optional<X_Window> editors[2];
    for (size_t i = 0; i < 2; ++i)
    {
        titles[i] = std::string (names[i]) + ": " + ours.name + " (by " + ours.vendor + ") [VST3]";
        const auto window = desk.open_editor (i, 2, titles[i]);
        ASSERT_TRUE (window) << "no \"" << titles[i] << "\"; " << desk.state();
        // Side by side, as a user puts them: the first off the mixer's
        // strips, so that the second insert stays in sight.
        desk.xdotool ({ "windowmove", "--sync", std::to_string (window->id), i == 0 ? "1035" : "0", "0" });
        std::this_thread::sleep_for (500ms);
    }
    // Both above Ardour's main window, then where their editors are.
    for (size_t i = 0; i < 2; ++i)
    {
        const auto window = desk.window (titles[i]);
        ASSERT_TRUE (window);
        desk.xdotool ({ "windowactivate", "--sync", std::to_string (window->id) });
        std::this_thread::sleep_for (300ms);
    }
    std::this_thread::sleep_for (1500ms);
    for (size_t i = 0; i < 2; ++i)
    {
        const auto window = desk.window (titles[i]);
        ASSERT_TRUE (window);
        editors[i] = desk.editor_in (*window);
        ASSERT_TRUE (editors[i]) << "no editor inside \"" << titles[i] << "\"; " << desk.state();
    }
    const double s = editors[0]->width / 2199.0;
    const bool apart = editors[1]->root_x + editors[1]->width <= editors[0]->root_x
                    || editors[0]->root_x + editors[0]->width <= editors[1]->root_x;
    ASSERT_TRUE (apart) << "the windows overlap; " << desk.state();

    const auto point = [&] (const X_Window& e, double dx, double dy) {
        return std::vector<std::string> { std::to_string (e.root_x + (int) std::lround (dx * s)),
                                          std::to_string (e.root_y + (int) std::lround (dy * s)) };
    };
    // The middle of the input knob's balloon, and the hint strip.
    const auto balloon = [&] (const X_Window& e) {
        return dark_share (desk.display(), e.root_x + (int) (1710 * s), e.root_y + (int) (445 * s), (int) (270 * s), (int) (75 * s));
    };
    const auto hint = [&] (const X_Window& e) {
        return dark_share (desk.display(), e.root_x + (int) (48 * s), e.root_y + (int) (1920 * s), (int) (1853 * s), (int) (95 * s));
    };

    for (const int clicked : { 1, 0 })
    {
        const int hovered = 1 - clicked;
        SCOPED_TRACE (std::string ("clicked in ") + names[clicked] + ", hovering " + names[hovered]);
        auto at = point (*editors[clicked], 20, 1150);
        desk.xdotool ({ "mousemove", at[0], at[1], "click", "1" });
        std::this_thread::sleep_for (500ms);
        at = point (*editors[hovered], 2067, 350);
        desk.xdotool ({ "mousemove", at[0], at[1] });
        std::this_thread::sleep_for (1500ms);
        EXPECT_GT (balloon (*editors[hovered]), 0.5) << "no balloon in the editor under the pointer; " << desk.state();
        EXPECT_GT (hint (*editors[hovered]), 0.0) << "no hint in the editor under the pointer";
        EXPECT_LT (balloon (*editors[clicked]), 0.5) << "a balloon in the other editor";
        EXPECT_EQ (hint (*editors[clicked]), 0.0) << "a hint in the other editor";
    }
    desk.save_and_quit();
}

} // namespace ardour_test

// Ardour's own GUI, on a private Xvfb server: the plug-in's editor opened
// from the insert in the track's mixer strip, closed and opened again, with
// Ardour staying up and quitting cleanly.
#include "ardour_gui_support.h"

#include <fstream>
#include <thread>

namespace ardour_test
{
using namespace std::chrono_literals;

TEST_F (Ardour_Test, GuiOpensTheEditorFromTheMixerStripAgainAndAgain)
{
    // Every wait below ends by this time, well inside ctest's limit, so that
    // the test itself ends Ardour and its X server.
    const auto give_up = std::chrono::steady_clock::now() + 240s;
    const auto within = [give_up] (std::chrono::milliseconds limit) { return time_left (give_up, limit); };

    const auto ardour = find_program ("ardour");
    const auto xvfb = find_program ("Xvfb");
    const auto xdotool = find_program ("xdotool");
    ASSERT_TRUE (ardour && xvfb && xdotool) << "this test needs ardour, Xvfb and xdotool (the README's set-up command installs them)";
    const auto& ours = our_view();
    ASSERT_FALSE (ours.name.empty());

    write_ardour_config (home);
    run_lua ("gui_session.lua", { (folder / "session").string() });
    ASSERT_FALSE (HasFailure());
    open_session_on_mixer (folder / "session");

    // Without a window manager, windows sit where Ardour puts them.
    Child_Process server;
    const auto started = start_x_server (server, *xvfb, environment(), folder, give_up);
    ASSERT_TRUE (started.error.empty()) << started.error;
    const auto& display_name = started.display_name;
    std::string error;
    ASSERT_FALSE (display_name.empty()) << "Xvfb did not start; see " << folder / "xvfb.log";

    X_Connection x (display_name);
    ASSERT_NE (x.display, nullptr) << "cannot connect to " << display_name;

    auto gui_environment = environment();
    gui_environment.emplace_back ("DISPLAY", display_name);
    const auto run_xdotool = [&] (std::vector<std::string> arguments) {
        arguments.insert (arguments.begin(), xdotool->string());
        const auto r = run_process (arguments, gui_environment, folder, folder / "xdotool.log", std::chrono::seconds (10));
        EXPECT_TRUE (r.succeeded()) << "xdotool " << r.describe();
    };

    Child_Process gui;
    ASSERT_TRUE (gui.start ({ ardour->string(), (folder / "session" / "gui.ardour").string() }, gui_environment, folder,
                            folder / "ardour.log", -1, &error))
        << error;
    // On failure: where to look.
    const auto gui_state = [&] {
        save_screen (x.display, folder / "screen.ppm");
        return "Ardour's log: " + (folder / "ardour.log").string() + ", the screen: " + (folder / "screen.ppm").string();
    };

    std::optional<X_Window> main_window;
    ASSERT_TRUE (poll_until ([&] { return gui.exited() || (main_window = shown_window (x.display, "gui - Ardour")); }, within (120s)))
        << "Ardour's main window did not show; " << gui_state();
    ASSERT_TRUE (main_window) << "Ardour ended while starting; " << gui_state();

    // The insert in the track's mixer strip. The pointer stays off it, as a
    // hovered insert is drawn lighter.
    const auto locate_insert = [&] {
        run_xdotool ({ "mousemove", "1919", "1079" });
        return settled_insert (x.display, within (30s));
    };

    const auto title = "Strip: " + ours.name + " (by " + ours.vendor + ") [VST3]";
    constexpr int rounds = 4;
    for (int round = 1; round <= rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        // A double-click that a busy Ardour took for two clicks opens
        // nothing; the user (and this test) clicks again.
        std::optional<X_Window> editor;
        for (int attempt = 0; attempt < 3 && ! editor; ++attempt)
        {
            const auto insert = locate_insert();
            ASSERT_TRUE (insert) << "no plug-in insert found in the mixer; " << gui_state();
            run_xdotool ({ "mousemove", std::to_string (insert->first), std::to_string (insert->second),
                           "click", "--repeat", "2", "--delay", "80", "1" });
            poll_until ([&] { return (editor = shown_window (x.display, title)).has_value(); }, within (15s));
        }
        ASSERT_TRUE (editor) << "double-clicks on the insert opened no \"" << title << "\"; " << gui_state();

        // The plug-in's own window inside Ardour's, at a real size.
        std::optional<X_Window> embedded;
        EXPECT_TRUE (poll_until ([&] {
            embedded = largest_embedded (x.display, editor->id);
            return embedded && embedded->width >= 300 && embedded->height >= 300;
        }, within (10s))) << "no editor inside Ardour's plug-in window";

        // Let the editor run a while, as a user looks at it.
        std::this_thread::sleep_for (1s);
        ASSERT_TRUE (gui.running()) << "Ardour ended with the editor open; " << gui_state();

        ask_to_close (x.display, editor->id);
        EXPECT_TRUE (poll_until ([&] { return ! shown_window (x.display, title); }, within (10s))) << "the editor did not close";
        ASSERT_TRUE (gui.running()) << "Ardour ended when the editor closed; " << gui_state();
    }

    // Quitting ends the session and the plug-in with it. Keys go where the
    // pointer is (there is no window manager to give focus).
    run_xdotool ({ "mousemove", std::to_string (main_window->x + main_window->width / 2),
                   std::to_string (main_window->y + main_window->height / 2) });
    run_xdotool ({ "key", "ctrl+q" });
    EXPECT_TRUE (gui.wait (within (60s))) << "Ardour did not quit; " << gui_state();
    gui.end();
    EXPECT_EQ (gui.signal(), 0) << "Ardour crashed while quitting; " << gui_state();
    EXPECT_EQ (gui.exit_code(), 0) << gui_state();
}

} // namespace ardour_test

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
    Ardour_Gui ui (folder, environment());
    ASSERT_NO_FATAL_FAILURE (ui.find_programs());
    const auto& ours = our_view();
    ASSERT_FALSE (ours.name.empty());

    write_ardour_config (home);
    run_lua ("gui_session.lua", { (folder / "session").string() });
    ASSERT_FALSE (HasFailure());
    open_session_on_mixer (folder / "session");
    ASSERT_NO_FATAL_FAILURE (ui.start());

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
            const auto insert = ui.locate_insert();
            ASSERT_TRUE (insert) << "no plug-in insert found in the mixer; " << ui.state();
            ui.xdotool ({ "mousemove", std::to_string (insert->first), std::to_string (insert->second),
                          "click", "--repeat", "2", "--delay", "80", "1" });
            poll_until ([&] { return (editor = shown_window (ui.display(), title)).has_value(); }, ui.within (15s));
        }
        ASSERT_TRUE (editor) << "double-clicks on the insert opened no \"" << title << "\"; " << ui.state();

        // The plug-in's own window inside Ardour's, at a real size.
        std::optional<X_Window> embedded;
        EXPECT_TRUE (poll_until ([&] {
            embedded = largest_embedded (ui.display(), editor->id);
            return embedded && embedded->width >= 300 && embedded->height >= 300;
        }, ui.within (10s))) << "no editor inside Ardour's plug-in window";

        // Let the editor run a while, as a user looks at it.
        std::this_thread::sleep_for (1s);
        ASSERT_TRUE (ui.gui.running()) << "Ardour ended with the editor open; " << ui.state();

        ask_to_close (ui.display(), editor->id);
        EXPECT_TRUE (poll_until ([&] { return ! shown_window (ui.display(), title); }, ui.within (10s))) << "the editor did not close";
        ASSERT_TRUE (ui.gui.running()) << "Ardour ended when the editor closed; " << ui.state();
    }

    // Quitting ends the session and the plug-in with it.
    ui.quit();
    EXPECT_EQ (ui.gui.exit_code(), 0) << ui.state();
}

} // namespace ardour_test

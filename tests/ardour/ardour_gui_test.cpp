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
    const auto& ours = our_view();
    ASSERT_FALSE (ours.name.empty());
    ASSERT_NO_FATAL_FAILURE (start_gui (ui, "gui_session.lua"));

    const auto title = "Strip: " + ours.name + " (by " + ours.vendor + ") [VST3]";
    constexpr int rounds = 4;
    for (int round = 1; round <= rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        std::optional<X_Window> editor;
        ASSERT_NO_FATAL_FAILURE (ui.open_insert ([&] { return shown_window (ui.display(), title); }, editor));
        ASSERT_TRUE (editor) << "double-clicks on the insert opened no \"" << title << "\"; " << ui.state();

        // The plug-in's own window inside Ardour's, at a real size.
        EXPECT_TRUE (ui.editor_in (*editor)) << "no editor inside Ardour's plug-in window";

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

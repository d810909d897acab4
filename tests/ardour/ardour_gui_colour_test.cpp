// Ardour's own GUI on a private Xvfb server: tracks coloured through Ardour
// show their colours, opaque, in the plug-in's strip of track labels; and a
// plug-in window grown by its frame (Ardour then sizes the view without
// asking it) still shows the whole editor, at the editor's proportions.
#include "ardour_gui_support.h"

#include <X11/Xutil.h>

#include <cstdlib>
#include <fstream>

namespace ardour_test
{
namespace
{
using namespace std::chrono_literals;

// A shown top-level window whose name ends with `suffix`.
std::optional<X_Window> shown_window_ending (Display* display, const std::string& suffix)
{
    return shown_window_where (display, [&] (const std::string& name) {
        return name.size() >= suffix.size() && name.compare (name.size() - suffix.size(), suffix.size(), suffix) == 0;
    });
}

// How many pixels of the window are this colour (each channel within 2).
int pixels_of_colour (Display* display, const X_Window& window, uint32_t rgb)
{
    XImage* image = XGetImage (display, window.id, 0, 0, (unsigned) window.width, (unsigned) window.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return -1;
    int count = 0;
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x)
        {
            const auto p = (uint32_t) XGetPixel (image, x, y);
            bool near = true;
            for (int shift : { 0, 8, 16 })
                near = near && std::abs ((int) ((p >> shift) & 0xff) - (int) ((rgb >> shift) & 0xff)) <= 2;
            count += near ? 1 : 0;
        }
    XDestroyImage (image);
    return count;
}
} // namespace

TEST_F (Ardour_Test, GuiTrackColoursAndAGrownPluginWindow)
{
    const auto give_up = std::chrono::steady_clock::now() + 240s;
    const auto within = [give_up] (std::chrono::milliseconds limit) { return time_left (give_up, limit); };

    const auto ardour = find_program ("ardour");
    const auto xvfb = find_program ("Xvfb");
    const auto xdotool = find_program ("xdotool");
    ASSERT_TRUE (ardour && xvfb && xdotool) << "this test needs ardour, Xvfb and xdotool (the README's set-up command installs them)";
    const auto& ours = our_view();
    ASSERT_FALSE (ours.name.empty());

    write_ardour_config (home);
    run_lua ("gui_colour_session.lua", { (folder / "session").string() });
    ASSERT_FALSE (HasFailure());
    open_session_on_mixer (folder / "session");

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
    const auto gui_state = [&] {
        save_screen (x.display, folder / "screen.ppm");
        return "Ardour's log: " + (folder / "ardour.log").string() + ", the screen: " + (folder / "screen.ppm").string();
    };

    std::optional<X_Window> main_window;
    ASSERT_TRUE (poll_until ([&] { return gui.exited() || (main_window = shown_window (x.display, "gui - Ardour")); }, within (120s)))
        << "Ardour's main window did not show; " << gui_state();
    ASSERT_TRUE (main_window) << "Ardour ended while starting; " << gui_state();

    const auto locate_insert = [&] {
        run_xdotool ({ "mousemove", "1919", "1079" });
        return settled_insert (x.display, within (30s));
    };

    // Either track's editor: each shows every instance of the process.
    const auto title_end = ": " + ours.name + " (by " + ours.vendor + ") [VST3]";
    std::optional<X_Window> editor;
    for (int attempt = 0; attempt < 3 && ! editor; ++attempt)
    {
        const auto insert = locate_insert();
        ASSERT_TRUE (insert) << "no plug-in insert found in the mixer; " << gui_state();
        run_xdotool ({ "mousemove", std::to_string (insert->first), std::to_string (insert->second),
                       "click", "--repeat", "2", "--delay", "80", "1" });
        poll_until ([&] { return (editor = shown_window_ending (x.display, title_end)).has_value(); }, within (15s));
    }
    ASSERT_TRUE (editor) << "double-clicks on the insert opened no editor; " << gui_state();

    std::optional<X_Window> embedded;
    ASSERT_TRUE (poll_until ([&] {
        embedded = largest_embedded (x.display, editor->id);
        return embedded && embedded->width >= 300 && embedded->height >= 300;
    }, within (10s))) << "no editor inside Ardour's plug-in window; " << gui_state();

    // The editor re-reads the host's tracks twice a second. Each track's
    // square is a few pixels of exactly its colour: opaque, so not mixed
    // with the white beneath it.
    const uint32_t navy = 0x343477, green = 0x00c000;
    int navy_pixels = 0, green_pixels = 0;
    const bool shown = poll_until ([&] {
        navy_pixels = pixels_of_colour (x.display, *embedded, navy);
        green_pixels = pixels_of_colour (x.display, *embedded, green);
        return navy_pixels >= 4 && green_pixels >= 4;
    }, within (20s), 250ms);
    EXPECT_TRUE (shown) << "pixels of navy #343477: " << navy_pixels << ", of green #00c000: " << green_pixels << "; " << gui_state();
    ASSERT_TRUE (gui.running()) << "Ardour ended with the editor open; " << gui_state();

    // The plug-in window grown by 200 x 160, as a user drags its frame: the
    // editor asks Ardour for the nearest size of its proportions, and its
    // whole canvas, resize grip included, lies inside Ardour's window.
    {
        const auto frame = describe (x.display, editor->id);
        ASSERT_TRUE (frame);
        XResizeWindow (x.display, editor->id, (unsigned) frame->width + 200, (unsigned) frame->height + 160);
        XFlush (x.display);
        constexpr double aspect = 2199.0 / 2017.5;
        std::optional<X_Window> grown_frame, grown;
        const bool settled = poll_until ([&] {
            grown_frame = describe (x.display, editor->id);
            grown = largest_embedded (x.display, editor->id);
            return grown_frame && grown && grown->width > embedded->width + 100
                && std::abs (grown->width - grown->height * aspect) <= aspect + 0.5
                && grown->x + grown->width <= grown_frame->width && grown->y + grown->height <= grown_frame->height;
        }, within (10s), 200ms);
        save_screen (x.display, folder / "grown.ppm");
        EXPECT_TRUE (settled) << "editor " << (grown ? std::to_string (grown->width) + "x" + std::to_string (grown->height) : "missing")
                              << " in a plug-in window of " << (grown_frame ? std::to_string (grown_frame->width) + "x" + std::to_string (grown_frame->height) : "?")
                              << "; " << gui_state();
        if (settled)
        {
            // The grip JUCE draws in the editor's bottom right corner.
            int dark = 0;
            if (XImage* image = XGetImage (x.display, grown->id, grown->width - 20, grown->height - 20, 20, 20, AllPlanes, ZPixmap))
            {
                for (int j = 0; j < 20; ++j)
                    for (int i = 0; i < 20; ++i)
                    {
                        const auto p = XGetPixel (image, i, j);
                        dark += ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) < 3 * 160 ? 1 : 0;
                    }
                XDestroyImage (image);
            }
            EXPECT_GT (dark, 10) << "no resize grip in the editor's corner; " << gui_state();
        }
    }

    ask_to_close (x.display, editor->id);
    EXPECT_TRUE (poll_until ([&] { return ! shown_window_ending (x.display, title_end); }, within (10s))) << "the editor did not close";

    run_xdotool ({ "mousemove", std::to_string (main_window->x + main_window->width / 2),
                   std::to_string (main_window->y + main_window->height / 2) });
    run_xdotool ({ "key", "ctrl+q" });
    EXPECT_TRUE (gui.wait (within (60s))) << "Ardour did not quit; " << gui_state();
    gui.end();
    EXPECT_EQ (gui.signal(), 0) << "Ardour crashed while quitting; " << gui_state();
}

} // namespace ardour_test

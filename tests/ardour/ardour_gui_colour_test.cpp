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
    Ardour_Gui ui (folder, environment());
    const auto& ours = our_view();
    ASSERT_FALSE (ours.name.empty());
    ASSERT_NO_FATAL_FAILURE (start_gui (ui, "gui_colour_session.lua"));

    // Either track's editor: each shows every instance of the process.
    const auto title_end = ": " + ours.name + " (by " + ours.vendor + ") [VST3]";
    std::optional<X_Window> editor;
    ASSERT_NO_FATAL_FAILURE (ui.open_insert ([&] { return shown_window_ending (ui.display(), title_end); }, editor));
    ASSERT_TRUE (editor) << "double-clicks on the insert opened no editor; " << ui.state();

    const auto embedded = ui.editor_in (*editor);
    ASSERT_TRUE (embedded) << "no editor inside Ardour's plug-in window; " << ui.state();

    // The editor re-reads the host's tracks twice a second. Each track's
    // square is a few pixels of exactly its colour: opaque, so not mixed
    // with the white beneath it.
    const uint32_t navy = 0x343477, green = 0x00c000;
    int navy_pixels = 0, green_pixels = 0;
    const bool shown = poll_until ([&] {
        navy_pixels = pixels_of_colour (ui.display(), *embedded, navy);
        green_pixels = pixels_of_colour (ui.display(), *embedded, green);
        return navy_pixels >= 4 && green_pixels >= 4;
    }, ui.within (20s), 250ms);
    EXPECT_TRUE (shown) << "pixels of navy #343477: " << navy_pixels << ", of green #00c000: " << green_pixels << "; " << ui.state();
    ASSERT_TRUE (ui.gui.running()) << "Ardour ended with the editor open; " << ui.state();

    // The plug-in window grown by 200 x 160, as a user drags its frame: the
    // editor asks Ardour for the nearest size of its proportions, and its
    // whole canvas, resize grip included, lies inside Ardour's window.
    {
        const auto frame = describe (ui.display(), editor->id);
        ASSERT_TRUE (frame);
        XResizeWindow (ui.display(), editor->id, (unsigned) frame->width + 200, (unsigned) frame->height + 160);
        XFlush (ui.display());
        constexpr double aspect = 2199.0 / 2017.5;
        std::optional<X_Window> grown_frame, grown;
        const bool settled = poll_until ([&] {
            grown_frame = describe (ui.display(), editor->id);
            grown = largest_embedded (ui.display(), editor->id);
            return grown_frame && grown && grown->width > embedded->width + 100
                && std::abs (grown->width - grown->height * aspect) <= aspect + 0.5
                && grown->x + grown->width <= grown_frame->width && grown->y + grown->height <= grown_frame->height;
        }, ui.within (10s), 200ms);
        save_screen (ui.display(), folder / "grown.ppm");
        EXPECT_TRUE (settled) << "editor " << (grown ? std::to_string (grown->width) + "x" + std::to_string (grown->height) : "missing")
                              << " in a plug-in window of " << (grown_frame ? std::to_string (grown_frame->width) + "x" + std::to_string (grown_frame->height) : "?")
                              << "; " << ui.state();
        if (settled)
        {
            // The grip JUCE draws in the editor's bottom right corner.
            int dark = 0;
            if (XImage* image = XGetImage (ui.display(), grown->id, grown->width - 20, grown->height - 20, 20, 20, AllPlanes, ZPixmap))
            {
                for (int j = 0; j < 20; ++j)
                    for (int i = 0; i < 20; ++i)
                    {
                        const auto p = XGetPixel (image, i, j);
                        dark += ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) < 3 * 160 ? 1 : 0;
                    }
                XDestroyImage (image);
            }
            EXPECT_GT (dark, 10) << "no resize grip in the editor's corner; " << ui.state();
        }
    }

    ask_to_close (ui.display(), editor->id);
    EXPECT_TRUE (poll_until ([&] { return ! shown_window_ending (ui.display(), title_end); }, ui.within (10s))) << "the editor did not close";

    ui.quit();
}

} // namespace ardour_test

// Ardour's own GUI on a private Xvfb server: tracks coloured through Ardour
// show their colours, opaque, in the plug-in's strip of track labels; and a
// plug-in window grown by its frame (Ardour then sizes the view without
// asking it) still shows the whole editor, at the editor's proportions.
#include "ardour_test_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>
#include <unistd.h>

namespace ardour_test
{
namespace
{
using namespace std::chrono_literals;

int ignore_x_error (Display*, XErrorEvent*)
{
    return 0;
}

class X_Connection
{
public:
    explicit X_Connection (const std::string& name)
    {
        XSetErrorHandler (ignore_x_error);
        display = XOpenDisplay (name.c_str());
    }
    ~X_Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
    X_Connection (const X_Connection&) = delete;
    X_Connection& operator= (const X_Connection&) = delete;

    Display* display = nullptr;
};

struct X_Window
{
    Window id = 0;
    std::string name;
    bool viewable = false;
    int x = 0, y = 0, width = 0, height = 0;
};

std::vector<Window> children_of (Display* display, Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> found;
    if (XQueryTree (display, window, &root, &parent, &children, &count) != 0 && children != nullptr)
    {
        found.assign (children, children + count);
        XFree (children);
    }
    return found;
}

std::optional<X_Window> describe (Display* display, Window window)
{
    XWindowAttributes a {};
    if (XGetWindowAttributes (display, window, &a) == 0)
        return std::nullopt;
    X_Window w;
    w.id = window;
    w.viewable = a.map_state == IsViewable;
    w.x = a.x;
    w.y = a.y;
    w.width = a.width;
    w.height = a.height;
    char* name = nullptr;
    if (XFetchName (display, window, &name) != 0 && name != nullptr)
    {
        w.name = name;
        XFree (name);
    }
    return w;
}

// The shown top-level window with this name (there is no window manager, so
// top-level windows are the root's children).
std::optional<X_Window> shown_window (Display* display, const std::string& name)
{
    for (const auto child : children_of (display, DefaultRootWindow (display)))
        if (const auto w = describe (display, child); w && w->viewable && w->name == name)
            return w;
    return std::nullopt;
}

// The largest shown window nested at least two levels inside `window`: a
// plug-in's editor sits in the socket Ardour makes below its toolbar.
std::optional<X_Window> largest_embedded (Display* display, Window window, int depth = 0)
{
    std::optional<X_Window> best;
    for (const auto child : children_of (display, window))
    {
        const auto w = describe (display, child);
        if (! w || ! w->viewable)
            continue;
        auto candidate = depth >= 1 ? w : std::nullopt;
        if (const auto inner = largest_embedded (display, child, depth + 1))
            if (! candidate || inner->width * inner->height > candidate->width * candidate->height)
                candidate = inner;
        if (candidate && (! best || candidate->width * candidate->height > best->width * best->height))
            best = candidate;
    }
    return best;
}

// What a window manager sends when the user closes a window.
void ask_to_close (Display* display, Window window)
{
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &e);
    XFlush (display);
}

// The plug-in's insert in a mixer strip is the only wide ruddy box on screen
// (the theme's pre-fader processor colour; the track itself is grey): the
// middle of the longest such run of pixels on a row, text gaps bridged.
std::optional<std::pair<int, int>> find_insert (Display* display, const X_Window& area)
{
    XImage* image = XGetImage (display, DefaultRootWindow (display), area.x, area.y, (unsigned) area.width,
                               (unsigned) area.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return std::nullopt;
    const auto channel = [] (unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        return (int) ((pixel >> shift) & mask);
    };
    const auto ruddy = [&] (int x, int y) {
        const auto p = XGetPixel (image, x, y);
        const int r = channel (p, image->red_mask), g = channel (p, image->green_mask), b = channel (p, image->blue_mask);
        return r >= 70 && r <= 150 && r - g >= 25 && std::abs (g - b) <= 10;
    };

    int best_length = 0, best_x = 0, best_y = 0;
    for (int y = 0; y < area.height; ++y)
    {
        int start = -1, last = -1;
        for (int x = 0; x <= area.width; ++x)
        {
            const bool hit = x < area.width && ruddy (x, y);
            if (hit && (start < 0 || x - last > 4))
                start = x;
            if (hit)
                last = x;
            if (start >= 0 && (! hit || x == area.width) && (x - last > 4 || x == area.width))
            {
                if (last - start + 1 > best_length)
                {
                    best_length = last - start + 1;
                    best_x = (start + last) / 2;
                    best_y = y;
                }
                start = -1;
            }
        }
    }
    XDestroyImage (image);
    if (best_length < 40)
        return std::nullopt;
    return std::make_pair (area.x + best_x, area.y + best_y);
}

// The whole screen as a PPM image, for a look at what a failing test met.
void save_screen (Display* display, const fs::path& file)
{
    XWindowAttributes root {};
    XGetWindowAttributes (display, DefaultRootWindow (display), &root);
    XImage* image = XGetImage (display, DefaultRootWindow (display), 0, 0, (unsigned) root.width, (unsigned) root.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return;
    std::ofstream out (file, std::ios::binary);
    out << "P6\n" << root.width << " " << root.height << "\n255\n";
    for (int y = 0; y < root.height; ++y)
        for (int x = 0; x < root.width; ++x)
        {
            const auto p = XGetPixel (image, x, y);
            const char rgb[] = { (char) ((p >> 16) & 0xff), (char) ((p >> 8) & 0xff), (char) (p & 0xff) };
            out.write (rgb, 3);
        }
    XDestroyImage (image);
}

template <typename Condition>
bool poll_until (Condition done, std::chrono::milliseconds limit, std::chrono::milliseconds step = 100ms)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (! done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (step);
    }
    return true;
}

// The Dummy backend shown and chosen, so that Ardour starts its engine
// without asking; the marker file tells it its first-run wizard has been seen.
void write_ardour_config (const fs::path& home)
{
    const auto config = home / ".config/ardour7";
    fs::create_directories (config);
    std::ofstream (config / ".a7");
    std::ofstream (config / "config") << R"xml(<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="256" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
)xml";
}

// A shown top-level window whose name ends with `suffix`.
std::optional<X_Window> shown_window_ending (Display* display, const std::string& suffix)
{
    for (const auto child : children_of (display, DefaultRootWindow (display)))
        if (const auto w = describe (display, child); w && w->viewable && w->name.size() >= suffix.size()
                                                       && w->name.compare (w->name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return w;
    return std::nullopt;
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
    const auto within = [give_up] (std::chrono::milliseconds limit) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (give_up - std::chrono::steady_clock::now());
        return std::max (0ms, std::min (limit, left));
    };

    const auto ardour = find_program ("ardour");
    const auto xvfb = find_program ("Xvfb");
    const auto xdotool = find_program ("xdotool");
    ASSERT_TRUE (ardour && xvfb && xdotool) << "this test needs ardour, Xvfb and xdotool (the README's set-up command installs them)";
    const auto& ours = our_view();
    ASSERT_FALSE (ours.name.empty());

    write_ardour_config (home);
    run_lua ("gui_colour_session.lua", { (folder / "session").string() });
    ASSERT_FALSE (HasFailure());
    std::ofstream (folder / "session" / "instant.xml") << R"xml(<?xml version="1.0" encoding="UTF-8"?>
<instant>
  <Main x="0" y="0" w="1348" h="713" current-tab="mixer"/>
</instant>
)xml";

    Child_Process server;
    std::string display_name, error;
    std::mt19937 random (std::random_device {}());
    for (int attempt = 0; attempt < 5 && display_name.empty(); ++attempt)
    {
        const int number = 30200 + (int) (random() % 30000);
        if (display_taken (number))
            continue;
        const auto name = ":" + std::to_string (number);
        ASSERT_TRUE (server.start ({ xvfb->string(), name, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset" },
                                   environment(), folder, folder / "xvfb.log", -1, &error))
            << error;
        if (poll_until ([&] { return server.exited() || X_Connection (name).display != nullptr; }, within (10s)) && ! server.exited())
            display_name = name;
        else
            server.end();
    }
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
        std::optional<std::pair<int, int>> previous, settled;
        poll_until ([&] {
            const auto window = shown_window (x.display, "gui - Ardour");
            const auto now = window ? find_insert (x.display, *window) : std::nullopt;
            if (now && previous && *now == *previous)
                settled = now;
            previous = now;
            return settled.has_value();
        }, within (30s), 500ms);
        return settled;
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

// The X11 helpers, the private X server and the start-up files of the tests
// of Ardour's own GUI.
#include "ardour_gui_support.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>

namespace ardour_test
{
namespace
{
int ignore_x_error (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

X_Connection::X_Connection (const std::string& name)
{
    XSetErrorHandler (ignore_x_error);
    display = XOpenDisplay (name.c_str());
}

X_Connection::~X_Connection()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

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

std::optional<X_Window> shown_window_where (Display* display, const std::function<bool (const std::string&)>& fits)
{
    for (const auto child : children_of (display, DefaultRootWindow (display)))
        if (const auto w = describe (display, child); w && w->viewable && fits (w->name))
            return w;
    return std::nullopt;
}

std::optional<X_Window> shown_window (Display* display, const std::string& name)
{
    return shown_window_where (display, [&] (const std::string& shown) { return shown == name; });
}

std::optional<X_Window> largest_embedded (Display* display, Window window, int depth)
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

std::optional<std::pair<int, int>> settled_insert (Display* display, std::chrono::milliseconds limit)
{
    std::optional<std::pair<int, int>> previous, settled;
    poll_until ([&] {
        const auto window = shown_window (display, "gui - Ardour");
        const auto now = window ? find_insert (display, *window) : std::nullopt;
        if (now && previous && *now == *previous)
            settled = now;
        previous = now;
        return settled.has_value();
    }, limit, std::chrono::milliseconds (500));
    return settled;
}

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

std::chrono::milliseconds time_left (std::chrono::steady_clock::time_point give_up, std::chrono::milliseconds limit)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (give_up - std::chrono::steady_clock::now());
    return std::max (std::chrono::milliseconds (0), std::min (limit, left));
}

X_Server_Start start_x_server (Child_Process& server, const fs::path& xvfb, const Environment& environment,
                               const fs::path& folder, std::chrono::steady_clock::time_point give_up)
{
    X_Server_Start start;
    std::mt19937 random (std::random_device {}());
    for (int attempt = 0; attempt < 5 && start.display_name.empty(); ++attempt)
    {
        const int number = 30200 + (int) (random() % 30000);
        if (display_taken (number))
            continue;
        const auto name = ":" + std::to_string (number);
        if (! server.start ({ xvfb.string(), name, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset" },
                            environment, folder, folder / "xvfb.log", -1, &start.error))
        {
            if (start.error.empty())
                start.error = "Xvfb cannot be started";
            return start;
        }
        if (poll_until ([&] { return server.exited() || X_Connection (name).display != nullptr; }, time_left (give_up, std::chrono::seconds (10)))
            && ! server.exited())
            start.display_name = name;
        else
            server.end();
    }
    return start;
}

Ardour_Gui::Ardour_Gui (const fs::path& folder_, const Environment& environment_, std::chrono::seconds total)
    : folder (folder_), environment (environment_), give_up (std::chrono::steady_clock::now() + total)
{
}

void Ardour_Gui::find_programs()
{
    ardour = find_program ("ardour");
    xvfb = find_program ("Xvfb");
    xdotool_program = find_program ("xdotool");
    ASSERT_TRUE (ardour && xvfb && xdotool_program) << "this test needs ardour, Xvfb and xdotool (the README's set-up command installs them)";
}

void Ardour_Gui::start()
{
    // Without a window manager, windows sit where Ardour puts them.
    const auto started = start_x_server (server, *xvfb, environment, folder, give_up);
    ASSERT_TRUE (started.error.empty()) << started.error;
    const auto& display_name = started.display_name;
    ASSERT_FALSE (display_name.empty()) << "Xvfb did not start; see " << folder / "xvfb.log";

    x = std::make_unique<X_Connection> (display_name);
    ASSERT_NE (x->display, nullptr) << "cannot connect to " << display_name;

    gui_environment = environment;
    gui_environment.emplace_back ("DISPLAY", display_name);
    std::string error;
    ASSERT_TRUE (gui.start ({ ardour->string(), (folder / "session" / "gui.ardour").string() }, gui_environment, folder,
                            folder / "ardour.log", -1, &error))
        << error;

    ASSERT_TRUE (poll_until ([&] { return gui.exited() || (main_window = shown_window (x->display, "gui - Ardour")); },
                             within (std::chrono::seconds (120))))
        << "Ardour's main window did not show; " << state();
    ASSERT_TRUE (main_window) << "Ardour ended while starting; " << state();
}

void Ardour_Gui::xdotool (std::vector<std::string> arguments)
{
    arguments.insert (arguments.begin(), xdotool_program->string());
    const auto r = run_process (arguments, gui_environment, folder, folder / "xdotool.log", std::chrono::seconds (10));
    EXPECT_TRUE (r.succeeded()) << "xdotool " << r.describe();
}

std::optional<std::pair<int, int>> Ardour_Gui::locate_insert()
{
    xdotool ({ "mousemove", "1919", "1079" });
    return settled_insert (x->display, within (std::chrono::seconds (30)));
}

std::string Ardour_Gui::state()
{
    save_screen (x->display, folder / "screen.ppm");
    return "Ardour's log: " + (folder / "ardour.log").string() + ", the screen: " + (folder / "screen.ppm").string();
}

void Ardour_Gui::quit()
{
    xdotool ({ "mousemove", std::to_string (main_window->x + main_window->width / 2),
               std::to_string (main_window->y + main_window->height / 2) });
    xdotool ({ "key", "ctrl+q" });
    EXPECT_TRUE (gui.wait (within (std::chrono::seconds (60)))) << "Ardour did not quit; " << state();
    gui.end();
    EXPECT_EQ (gui.signal(), 0) << "Ardour crashed while quitting; " << state();
}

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

void open_session_on_mixer (const fs::path& session)
{
    std::ofstream (session / "instant.xml") << R"xml(<?xml version="1.0" encoding="UTF-8"?>
<instant>
  <Main x="0" y="0" w="1348" h="713" current-tab="mixer"/>
</instant>
)xml";
}

} // namespace ardour_test

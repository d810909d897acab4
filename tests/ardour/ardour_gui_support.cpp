// The X11 helpers, the private X server and the start-up files of the tests
// of Ardour's own GUI.
#include "ardour_gui_support.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>

namespace ardour_test
{
namespace
{
// Xlib's default error handler ends the process. With this one installed, a request about a window
// that is already gone just fails, and the helpers below handle that through its zero or null
// result.
int ignore_x_error (Display*, XErrorEvent*)
{
    return 0;
}

// Calls `run (length, x, y)` for every run of the inserts' colour on a row of
// `area`, text gaps bridged: the theme's pre-fader processor colour, ruddy
// (the tracks are grey). False when the screen could not be read.
template <typename Run>
bool for_each_ruddy_run (Display* display, const X_Window& area, Run run)
{
    // The pixels come from the root window, so this sees what is on the screen, including anything
    // drawn over the area. A failed read gives null and the callers report nothing found.
    XImage* image = XGetImage (display, DefaultRootWindow (display), area.x, area.y, (unsigned) area.width,
                               (unsigned) area.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    // Moves a colour channel down to start at bit 0, whatever the server's pixel layout. With mask
    // 0xff0000 and pixel 0x804020 the shift is 16 and the result 0x80, which is 128. A zero mask
    // gives 0.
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
        // Red must be of middle brightness and clearly above green, with green and blue nearly
        // equal. (100, 60, 65) passes with differences of 40 and 5; a grey such as (100, 100, 100)
        // fails because red does not stand out.
        return r >= 70 && r <= 150 && r - g >= 25 && std::abs (g - b) <= 10;
    };

    for (int y = 0; y < area.height; ++y)
    {
        // `start` is the first pixel of the open run, -1 when there is none; `last` is the latest
        // pixel of the colour.
        int start = -1, last = -1;
        // Goes one step past the right edge so that a run still open there is reported too. `hit`
        // tests x before it reads, so no pixel outside the image is touched.
        for (int x = 0; x <= area.width; ++x)
        {
            const bool hit = x < area.width && ruddy (x, y);
            if (hit && (start < 0 || x - last > 4))
                start = x;
            if (hit)
                last = x;
            // A run stays open across a small gap: hits at 10 and 14 belong together, as 14 - 10
            // is not above 4. With hits from 10 to 50 and none after, x = 55 closes the run.
            if (start >= 0 && (! hit || x == area.width) && (x - last > 4 || x == area.width))
            {
                // The length ends at the last hit, so the trailing gap is not counted: hits from
                // 10 to 50 give length 41 and middle 30, counted from the area's corner.
                run (last - start + 1, (start + last) / 2, y);
                start = -1;
            }
        }
    }
    XDestroyImage (image);
    return true;
}
} // namespace

X_Connection::X_Connection (const std::string& name)
{
    // The handler applies to the whole process, not to one display, and stays in place after this
    // object is gone.
    XSetErrorHandler (ignore_x_error);
    // The display stays null when no server answers. start_x_server relies on that to probe for a
    // server that is still coming up.
    display = XOpenDisplay (name.c_str());
}

X_Connection::~X_Connection()
{
    // A failed probe has no display, and XCloseDisplay must not be given null.
    if (display != nullptr)
        XCloseDisplay (display);
}

// Copies Xlib's list and frees it, so the caller owns the result. A window that is gone and one
// without children both give an empty list. The order is the stacking order, bottom window first.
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

// Takes a snapshot: position, size and name do not follow the window later, so callers that wait
// for a change describe it again. Nothing is returned for a window that no longer exists.
std::optional<X_Window> describe (Display* display, Window window)
{
    XWindowAttributes a {};
    if (XGetWindowAttributes (display, window, &a) == 0)
        return std::nullopt;
    X_Window w;
    w.id = window;
    // IsViewable needs all ancestors to be mapped as well, so a mapped window inside a hidden one
    // does not count as shown.
    w.viewable = a.map_state == IsViewable;
    w.x = a.x;
    w.y = a.y;
    w.width = a.width;
    w.height = a.height;
    Window child = 0;
    // Translates the window's own corner (0, 0) to the root. If that fails, the parent's
    // coordinates stand in, which are the same for a direct child of the root.
    if (XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &w.root_x, &w.root_y, &child) == 0)
    {
        w.root_x = w.x;
        w.root_y = w.y;
    }
    char* name = nullptr;
    // A window without a name keeps the empty string.
    if (XFetchName (display, window, &name) != 0 && name != nullptr)
    {
        w.name = name;
        XFree (name);
    }
    return w;
}

std::optional<X_Window> shown_window_where (Display* display, const std::function<bool (const std::string&)>& fits,
                                            bool in_frames)
{
    for (const auto child : children_of (display, DefaultRootWindow (display)))
    {
        // A top-level window is tested before the windows inside it, and the search goes only one
        // level deeper, enough for a frame that directly holds its client.
        if (const auto w = describe (display, child); w && w->viewable && fits (w->name))
            return w;
        if (in_frames)
            for (const auto inner : children_of (display, child))
                if (const auto w = describe (display, inner); w && w->viewable && fits (w->name))
                    return w;
    }
    return std::nullopt;
}

std::optional<X_Window> shown_window (Display* display, const std::string& name, bool in_frames)
{
    return shown_window_where (display, [&] (const std::string& shown) { return shown == name; }, in_frames);
}

// A manager names a window of its own in a property of the root. The answer is yes only if that
// property can be read and the window still exists.
bool window_manager_running (Display* display)
{
    const Atom check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty (display, DefaultRootWindow (display), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                            &after, &data) != Success
        || data == nullptr)
        return false;
    // Xlib delivers 32-bit property items as longs, the size of a Window, so the cast reads one
    // whole id.
    const Window w = *(Window*) data;
    XFree (data);
    // The window it names must exist: a manager that ended leaves the
    // property behind.
    XWindowAttributes a {};
    return count == 1 && XGetWindowAttributes (display, w, &a) != 0;
}

// Recursive search by area. `depth` is 0 for the direct children of the window first asked about,
// and callers leave it at its default.
std::optional<X_Window> largest_embedded (Display* display, Window window, int depth)
{
    std::optional<X_Window> best;
    for (const auto child : children_of (display, window))
    {
        const auto w = describe (display, child);
        if (! w || ! w->viewable)
            continue;
        // A direct child is no candidate itself, but its descendants are. A hidden child was
        // skipped above together with everything in it.
        auto candidate = depth >= 1 ? w : std::nullopt;
        if (const auto inner = largest_embedded (display, child, depth + 1))
            if (! candidate || inner->width * inner->height > candidate->width * candidate->height)
                candidate = inner;
        // Only a strictly larger area replaces the best, so of two equal siblings the first stays,
        // and a parent wins over a child that fills it exactly.
        if (candidate && (! best || candidate->width * candidate->height > best->width * best->height))
            best = candidate;
    }
    return best;
}

// The application is asked and closes the window itself, so the window may still be there on
// return. Callers poll until it is gone.
void ask_to_close (Display* display, Window window)
{
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window, which is the
    // one that handles the close request.
    XSendEvent (display, window, False, NoEventMask, &e);
    // Xlib buffers requests; without the flush the message could wait until some later call.
    XFlush (display);
}

std::optional<std::pair<int, int>> find_insert (Display* display, const X_Window& area)
{
    int best_length = 0, best_x = 0, best_y = 0;
    const bool read = for_each_ruddy_run (display, area, [&] (int length, int x, int y) {
        // Of equally long runs the first is kept, which is the topmost row because rows are read
        // downwards.
        if (length > best_length)
        {
            best_length = length;
            best_x = x;
            best_y = y;
        }
    });
    // Shorter runs are taken for stray pixels of a similar colour, not for an insert.
    if (! read || best_length < 40)
        return std::nullopt;
    // Runs are counted from the area's corner, so the offset used to read the image is added back.
    return std::make_pair (area.x + best_x, area.y + best_y);
}

std::vector<std::pair<int, int>> find_inserts (Display* display, const X_Window& area)
{
    struct Run { int length, x, y; };
    std::vector<Run> best;
    const bool read = for_each_ruddy_run (display, area, [&] (int length, int x, int y) {
        const Run run { length, x, y };
        if (run.length >= 40)
        {
            // Runs whose middles are less than 40 pixels apart count as the same strip. Middles at
            // 130 and 150 share an entry, which keeps the longer run; one at 250 gets its own.
            auto same = std::find_if (best.begin(), best.end(), [&] (const Run& r) { return std::abs (r.x - run.x) < 40; });
            if (same == best.end())
                best.push_back (run);
            else if (run.length > same->length)
                *same = run;
        }
    });
    if (! read)
        return {};
    // Runs were found row by row, so a strip with a higher insert may come first. Sorting by x
    // makes an index mean the strip's place from the left.
    std::sort (best.begin(), best.end(), [] (const Run& a, const Run& b) { return a.x < b.x; });
    std::vector<std::pair<int, int>> out;
    for (const auto& r : best)
        out.emplace_back (area.x + r.x, area.y + r.y);
    return out;
}

std::optional<std::pair<int, int>> settled_insert (Display* display, std::chrono::milliseconds limit)
{
    // A look without the main window yields nothing and breaks the sequence, so the two equal
    // finds must come from consecutive looks, half a second apart.
    return settled_look ([&] {
        const auto window = shown_window (display, "gui - Ardour");
        return window ? find_insert (display, *window) : std::nullopt;
    }, limit);
}

// Gives up silently when the screen cannot be read, as it serves only to illustrate a failure. An
// earlier image of the same name is overwritten.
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
            // Binary PPM wants three bytes per pixel, red first. The shifts expect red in the
            // third byte, as on the 24-bit screen that start_x_server asks for.
            const auto p = XGetPixel (image, x, y);
            const char rgb[] = { (char) ((p >> 16) & 0xff), (char) ((p >> 8) & 0xff), (char) (p & 0xff) };
            out.write (rgb, 3);
        }
    XDestroyImage (image);
}

// The rectangle is in root coordinates. A result of -1 means the screen could not be read,
// distinct from 0 for no dark pixels.
double dark_share (Display* display, int x, int y, int w, int h)
{
    XImage* image = XGetImage (display, DefaultRootWindow (display), x, y, (unsigned) w, (unsigned) h, AllPlanes, ZPixmap);
    if (image == nullptr)
        return -1.0;
    int dark = 0;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
        {
            const auto p = XGetPixel (image, i, j);
            // Dark means a channel sum below 300, an average under 100: (90, 90, 90) counts with
            // 270, (110, 100, 90) with exactly 300 does not.
            dark += ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) < 300 ? 1 : 0;
        }
    XDestroyImage (image);
    return (double) dark / std::max (1, w * h);
}

std::chrono::milliseconds time_left (std::chrono::steady_clock::time_point give_up, std::chrono::milliseconds limit)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (give_up - std::chrono::steady_clock::now());
    // With 4 s left a limit of 15 s becomes 4 s, and after `give_up` it becomes 0 rather than
    // negative. poll_until still tests its condition once with a limit of 0.
    return std::max (std::chrono::milliseconds (0), std::min (limit, left));
}

X_Server_Start start_x_server (Child_Process& server, const fs::path& xvfb, const Environment& environment,
                               const fs::path& folder, std::chrono::steady_clock::time_point give_up)
{
    X_Server_Start start;
    std::mt19937 random (std::random_device {}());
    for (int attempt = 0; attempt < 5 && start.display_name.empty(); ++attempt)
    {
        // Gives 30200 to 60199. A number already taken uses up one of the five attempts.
        const int number = 30200 + (int) (random() % 30000);
        if (display_taken (number))
            continue;
        const auto name = ":" + std::to_string (number);
        // -noreset matters because the probe below connects and disconnects at once: a server that
        // resets when its last client leaves would do so right then. A failed start returns
        // immediately instead of trying other numbers.
        if (! server.start ({ xvfb.string(), name, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset" },
                            environment, folder, folder / "xvfb.log", -1, &start.error))
        {
            if (start.error.empty())
                start.error = "Xvfb cannot be started";
            return start;
        }
        // The wait also ends when the server exits, so that is checked again before the name is
        // accepted. A server that ended or never answered is cleaned up and another number is
        // tried.
        if (poll_until ([&] { return server.exited() || X_Connection (name).display != nullptr; }, time_left (give_up, std::chrono::seconds (10)))
            && ! server.exited())
            start.display_name = name;
        else
            server.end();
    }
    // After five fruitless attempts the name is empty, which start() checks separately from the
    // error.
    return start;
}

// The time budget runs from construction, so finding the programs and preparing the session use it
// up too.
Ardour_Gui::Ardour_Gui (const fs::path& folder_, const Environment& environment_, Ardour_Gui_Options options_)
    : folder (folder_), environment (environment_), options (options_),
      give_up (std::chrono::steady_clock::now() + options.total)
{
}

void Ardour_Gui::find_programs()
{
    ardour = find_program ("ardour");
    xvfb = find_program ("Xvfb");
    xdotool_program = find_program ("xdotool");
    // openbox is looked up only when asked for; otherwise its path stays empty and start() does
    // not use it.
    if (! options.window_manager)
    {
        ASSERT_TRUE (ardour && xvfb && xdotool_program) << "this test needs ardour, Xvfb and xdotool (the README's set-up command installs them)";
        return;
    }
    openbox = find_program ("openbox");
    ASSERT_TRUE (ardour && xvfb && xdotool_program && openbox)
        << "this test needs ardour, Xvfb, xdotool and openbox (the README's set-up command installs them)";
}

// Needs find_programs() first, as the program paths are used unchecked, and the session file
// already in the folder.
void Ardour_Gui::start()
{
    // Without a window manager, windows sit where Ardour puts them; with
    // one, in its frames.
    const auto started = start_x_server (server, *xvfb, environment, folder, give_up);
    ASSERT_TRUE (started.error.empty()) << started.error;
    const auto& display_name = started.display_name;
    ASSERT_FALSE (display_name.empty()) << "Xvfb did not start; see " << folder / "xvfb.log";

    x = std::make_unique<X_Connection> (display_name);
    ASSERT_NE (x->display, nullptr) << "cannot connect to " << display_name;

    // The X server ran with the plain environment. The copy with DISPLAY is for its clients:
    // openbox, Ardour and each xdotool run.
    gui_environment = environment;
    gui_environment.emplace_back ("DISPLAY", display_name);
    std::string error;
    if (options.window_manager)
    {
        ASSERT_TRUE (window_manager.start ({ openbox->string(), "--sm-disable" }, gui_environment, folder, folder / "openbox.log", -1, &error))
            << error;
        // Ardour starts only once the manager is in charge, so that its windows get their frames
        // from the beginning.
        ASSERT_TRUE (poll_until ([&] { return window_manager_running (x->display); }, within (std::chrono::seconds (10))))
            << "openbox did not start";
    }
    ASSERT_TRUE (gui.start ({ ardour->string(), (folder / "session" / "gui.ardour").string() }, gui_environment, folder,
                            folder / "ardour.log", -1, &error))
        << error;

    // Stops early if Ardour exits, so a crash at start does not cost the full two minutes. The
    // check after it tells that case from success.
    ASSERT_TRUE (poll_until ([&] { return gui.exited() || (main_window = window ("gui - Ardour")); },
                             within (std::chrono::seconds (120))))
        << "Ardour's main window did not show; " << state();
    ASSERT_TRUE (main_window) << "Ardour ended while starting; " << state();
}

void Ardour_Gui::xdotool (std::vector<std::string> arguments)
{
    arguments.insert (arguments.begin(), xdotool_program->string());
    // This limit is the option's own and is not cut to the time left. A failed run is recorded,
    // but the caller carries on.
    const auto r = run_process (arguments, gui_environment, folder, folder / "xdotool.log", options.xdotool_limit);
    EXPECT_TRUE (r.succeeded()) << "xdotool " << r.describe();
}

std::optional<std::pair<int, int>> Ardour_Gui::locate_insert()
{
    // The bottom right pixel of the 1920x1080 screen.
    xdotool ({ "mousemove", "1919", "1079" });
    return settled_insert (x->display, within (std::chrono::seconds (30)));
}

// The window comes back through `opened` because the fatal assertion needs a void function. After
// three attempts it may still be empty, so callers check it.
void Ardour_Gui::open_insert (const std::function<std::optional<X_Window>()>& find, std::optional<X_Window>& opened)
{
    for (int attempt = 0; attempt < 3 && ! opened; ++attempt)
    {
        // Located afresh for every attempt, since the layout may have moved in the meantime.
        const auto insert = locate_insert();
        ASSERT_TRUE (insert) << "no plug-in insert found in the mixer; " << state();
        xdotool ({ "mousemove", std::to_string (insert->first), std::to_string (insert->second),
                   "click", "--repeat", "2", "--delay", "80", "1" });
        poll_until ([&] { return (opened = find()).has_value(); }, within (std::chrono::seconds (15)));
    }
}

std::optional<X_Window> Ardour_Gui::window (const std::string& name) const
{
    return shown_window (x->display, name, options.window_manager);
}

std::optional<std::vector<std::pair<int, int>>> Ardour_Gui::locate_inserts (size_t wanted)
{
    xdotool ({ "mousemove", "1919", "1079" });
    return settled_look ([&] {
        // Read again each time: the title is Ardour's to change.
        const auto main = describe (x->display, main_window->id);
        const auto shown = main ? window (main->name) : std::nullopt;
        auto found = shown ? find_inserts (x->display, *shown) : std::vector<std::pair<int, int>> {};
        // Any other number of inserts counts as nothing found, so a mixer that is still filling up
        // cannot settle early.
        return found.size() == wanted ? std::optional (std::move (found)) : std::nullopt;
    }, within (std::chrono::seconds (30)));
}

// Unlike open_insert(), inserts that cannot be located give an empty result here instead of a
// fatal failure.
std::optional<X_Window> Ardour_Gui::open_editor (size_t insert, size_t inserts_shown, const std::string& title)
{
    std::optional<X_Window> shown;
    for (int attempt = 0; attempt < 3 && ! shown; ++attempt)
    {
        const auto found = locate_inserts (inserts_shown);
        if (! found)
            return std::nullopt;
        // `insert` counts from 0 at the left and must be below `inserts_shown`, the exact size of
        // the list; the access is unchecked.
        const auto at = (*found)[insert];
        xdotool ({ "mousemove", std::to_string (at.first), std::to_string (at.second), "click", "--repeat", "2", "--delay", "80", "1" });
        poll_until ([&] { return (shown = window (title)).has_value(); }, within (std::chrono::seconds (15)));
    }
    return shown;
}

std::optional<X_Window> Ardour_Gui::editor_in (const X_Window& plugin_window)
{
    std::optional<X_Window> editor;
    if (poll_until ([&] {
            editor = largest_embedded (x->display, plugin_window.id);
            // The size test waits out small windows that show before the editor has its real size.
            return editor && editor->width >= 300 && editor->height >= 300;
        }, within (std::chrono::seconds (10))))
        return editor;
    // After a timeout `editor` may hold a window that is too small, so it is not returned.
    return std::nullopt;
}

// Saves the screen as a side effect and needs an open connection. Streamed into an assertion, it
// runs only when that assertion fails, so the image shows that moment.
std::string Ardour_Gui::state()
{
    save_screen (x->display, folder / "screen.ppm");
    return "Ardour's log: " + (folder / "ardour.log").string() + ", the screen: " + (folder / "screen.ppm").string();
}

void Ardour_Gui::quit()
{
    // Uses the geometry from when the main window was first found.
    xdotool ({ "mousemove", std::to_string (main_window->x + main_window->width / 2),
               std::to_string (main_window->y + main_window->height / 2) });
    xdotool ({ "key", "ctrl+q" });
    EXPECT_TRUE (gui.wait (within (std::chrono::seconds (60)))) << "Ardour did not quit; " << state();
    gui.end();
    EXPECT_EQ (gui.signal(), 0) << "Ardour crashed while quitting; " << state();
}

void Ardour_Gui::save_and_quit()
{
    // Activation needs a window manager; --sync waits until the window is active, so the keys that
    // follow reach it.
    xdotool ({ "windowactivate", "--sync", std::to_string (main_window->id) });
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    xdotool ({ "key", "ctrl+s" });
    // Gives the save time to finish before the quit key arrives.
    std::this_thread::sleep_for (std::chrono::milliseconds (1000));
    xdotool ({ "key", "ctrl+q" });
    EXPECT_TRUE (gui.wait (within (std::chrono::seconds (60)))) << "Ardour did not quit; " << state();
    gui.end();
    EXPECT_EQ (gui.signal(), 0) << "Ardour crashed; " << state();
}

// The order matters: the script makes the session folder that the mixer view is then written into,
// and Ardour starts last because it reads all of these files as it comes up.
void Ardour_Test::start_gui (Ardour_Gui& ui, const std::string& script)
{
    ASSERT_NO_FATAL_FAILURE (ui.find_programs());
    write_ardour_config (home);
    run_lua (script, { (folder / "session").string() });
    ASSERT_FALSE (HasFailure());
    open_session_on_mixer (folder / "session");
    ASSERT_NO_FATAL_FAILURE (ui.start());
}

void write_ardour_config (const fs::path& home)
{
    const auto config = home / ".config/ardour7";
    fs::create_directories (config);
    // Opening the stream is enough to create the empty marker file.
    std::ofstream (config / ".a7");
    // The temporary stream closes at the end of the statement, so the file is complete before
    // Ardour is started.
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
    // The stream does not create folders, so the session folder must exist by now.
    std::ofstream (session / "instant.xml") << R"xml(<?xml version="1.0" encoding="UTF-8"?>
<instant>
  <Main x="0" y="0" w="1348" h="713" current-tab="mixer"/>
</instant>
)xml";
}

} // namespace ardour_test

// What the tests of Ardour's own GUI share: a private Xvfb server, windows
// found by name, the plug-in's insert found by its colour, the screen saved,
// and the Ardour configuration and session view such a run starts with.
#pragma once

#include "ardour_test_support.h"

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ardour_test
{
// A connection that outlives the windows it asks about: errors about windows
// gone between a query and the next request do not end the test process.
class X_Connection
{
public:
    explicit X_Connection (const std::string& name);
    ~X_Connection();
    X_Connection (const X_Connection&) = delete;
    X_Connection& operator= (const X_Connection&) = delete;

    Display* display = nullptr;
};

struct X_Window
{
    Window id = 0;
    std::string name;
    bool viewable = false;
    int x = 0, y = 0, width = 0, height = 0;   // x and y in the parent's coordinates
    // The same place in root coordinates: a window manager puts top-level
    // windows into frames of its own, so the parent's are not the screen's.
    int root_x = 0, root_y = 0;
};

std::vector<Window> children_of (Display* display, Window window);
std::optional<X_Window> describe (Display* display, Window window);
// The first shown top-level window whose name fits: without a window
// manager top-level windows are the root's children; `in_frames` looks in
// their children too, where a window manager's frames hold them.
std::optional<X_Window> shown_window_where (Display* display, const std::function<bool (const std::string&)>& fits,
                                            bool in_frames = false);
// The shown top-level window with this name.
std::optional<X_Window> shown_window (Display* display, const std::string& name, bool in_frames = false);
// Whether a window manager shows itself on the root window (EWMH).
bool window_manager_running (Display* display);
// The largest shown window nested at least two levels inside `window`: a
// plug-in's editor sits in the socket Ardour makes below its toolbar.
std::optional<X_Window> largest_embedded (Display* display, Window window, int depth = 0);
// What a window manager sends when the user closes a window.
void ask_to_close (Display* display, Window window);
// The plug-in's insert in a mixer strip is the only wide ruddy box on screen
// (the theme's pre-fader processor colour; the track itself is grey): the
// middle of the longest such run of pixels on a row, text gaps bridged.
std::optional<std::pair<int, int>> find_insert (Display* display, const X_Window& area);
// All runs of the inserts' colour at least 40 pixels long, one per mixer
// strip (the longest of each), left to right.
std::vector<std::pair<int, int>> find_inserts (Display* display, const X_Window& area);
// The insert in the main window's mixer, once the mixer's layout has settled
// (it changes while the session loads): found at the same place twice in a
// row within `limit`.
std::optional<std::pair<int, int>> settled_insert (Display* display, std::chrono::milliseconds limit);
// The whole screen as a PPM image, for a look at what a failing test met.
void save_screen (Display* display, const fs::path& file);
// The share of dark pixels in a rectangle of the screen.
double dark_share (Display* display, int x, int y, int w, int h);

template <typename Condition>
bool poll_until (Condition done, std::chrono::milliseconds limit, std::chrono::milliseconds step = std::chrono::milliseconds (100))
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

// What `look` finds once it finds the same twice in a row (a layout that
// changes while the session loads has settled); nothing when `limit` passes
// first. `look` returns an optional.
template <typename Look>
auto settled_look (Look look, std::chrono::milliseconds limit) -> decltype (look())
{
    decltype (look()) previous, settled;
    poll_until ([&] {
        const auto now = look();
        if (now && previous && *now == *previous)
            settled = now;
        previous = now;
        return settled.has_value();
    }, limit, std::chrono::milliseconds (500));
    return settled;
}

// `limit`, cut to what is left until `give_up`: every wait of a test ends by
// then, well inside ctest's limit, so that the test itself ends Ardour and
// its X server.
std::chrono::milliseconds time_left (std::chrono::steady_clock::time_point give_up, std::chrono::milliseconds limit);

// A server of our own, never the user's display: display numbers above those
// that cmake/with_display.sh picks; a number another server took first is
// left for the next. The display's name, empty when no server came up; an
// error when Xvfb could not be started at all.
struct X_Server_Start
{
    std::string display_name;
    std::string error;
};
X_Server_Start start_x_server (Child_Process& server, const fs::path& xvfb, const Environment& environment,
                               const fs::path& folder, std::chrono::steady_clock::time_point give_up);

struct Ardour_Gui_Options
{
    // Every wait ends by `total` from the start, well inside ctest's limit,
    // so that the test itself ends Ardour and its X server.
    std::chrono::seconds total { 240 };
    // openbox on the server, a click-to-focus window manager as on a
    // desktop: top-level windows in its frames, focus where clicked.
    bool window_manager = false;
    std::chrono::seconds xdotool_limit { 10 };
};

// Ardour's GUI on a private X server, from its start to its quitting: what
// the tests of the GUI do around their own steps. The steps that can end a
// test are called inside ASSERT_NO_FATAL_FAILURE.
class Ardour_Gui
{
public:
    Ardour_Gui (const fs::path& folder, const Environment& environment, Ardour_Gui_Options options = {});

    // `limit`, cut to the time left.
    std::chrono::milliseconds within (std::chrono::milliseconds limit) const { return time_left (give_up, limit); }

    // Ardour, Xvfb and xdotool (and openbox, with a window manager), found
    // on PATH.
    void find_programs();
    // The X server, our connection to it, openbox when asked for, and Ardour
    // on the session folder/session/gui.ardour until its main window shows.
    void start();

    Display* display() const { return x ? x->display : nullptr; }
    // xdotool on our display; a run that fails fails the test.
    void xdotool (std::vector<std::string> arguments);
    // The plug-in's insert in the mixer strip, with the pointer off it (a
    // hovered insert is drawn lighter).
    std::optional<std::pair<int, int>> locate_insert();
    // Double-clicks on that insert until `find` finds the plug-in window; a
    // double-click that a busy Ardour took for two clicks opens nothing, and
    // the user (and the test) clicks again. No insert fails the test.
    void open_insert (const std::function<std::optional<X_Window>()>& find, std::optional<X_Window>& opened);
    // The shown top-level window with this name, in a frame of the window
    // manager's when there is one.
    std::optional<X_Window> window (const std::string& name) const;
    // All `wanted` inserts in the mixer, once its layout has settled (found
    // at the same places twice in a row), with the pointer off them.
    std::optional<std::vector<std::pair<int, int>>> locate_inserts (size_t wanted);
    // Double-clicks on insert `insert` of the `inserts_shown` in the mixer
    // until the plug-in window of that title shows.
    std::optional<X_Window> open_editor (size_t insert, size_t inserts_shown, const std::string& title);
    // The plug-in's own window inside a plug-in window, at a real size, with
    // its place on the screen.
    std::optional<X_Window> editor_in (const X_Window& window);
    // Where to look when a test fails: Ardour's log and the screen, saved now.
    std::string state();
    // Ctrl+Q on the main window (keys go where the pointer is; there is no
    // window manager to give focus): Ardour quits, and not by a signal.
    void quit();
    // With a window manager: the main window activated, the session saved
    // (Ardour asks before it quits a session with changes), then Ctrl+Q.
    void save_and_quit();

private:
    fs::path folder;
    Environment environment, gui_environment;
    Ardour_Gui_Options options;
    std::chrono::steady_clock::time_point give_up;
    std::optional<fs::path> ardour, xvfb, xdotool_program, openbox;
    // In this order, so that Ardour ends before the window manager, our
    // connection and the server.
    Child_Process server;
    std::unique_ptr<X_Connection> x;
    Child_Process window_manager;

public:
    Child_Process gui;
    std::optional<X_Window> main_window;
};

// The Dummy backend shown and chosen, so that Ardour starts its engine
// without asking; the marker file tells it its first-run wizard has been seen.
void write_ardour_config (const fs::path& home);
// The session opens on the mixer, as it was left: no key press that an
// Ardour still busy loading could miss.
void open_session_on_mixer (const fs::path& session);

} // namespace ardour_test

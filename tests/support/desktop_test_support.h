// A desktop for the tests that use the real pointer and keyboard: openbox,
// a click-to-focus window manager, on the test's display, the editor open in
// a window of our host's, its places in design units, and drags.
#pragma once

#include "tests/support/host_test_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace host_test
{

// openbox for as long as it lives, on $DISPLAY. Without a window manager
// the X server leaves focus where the pointer is, which hides what a host's
// focus does to typing.
class Window_Manager
{
public:
    Window_Manager() = default;
    ~Window_Manager() { stop(); }
    Window_Manager (const Window_Manager&) = delete;
    Window_Manager& operator= (const Window_Manager&) = delete;

    static bool available() { return have_xdotool() && std::system ("command -v openbox > /dev/null 2>&1") == 0; }

    // Starts openbox and waits until it manages the screen; a display that
    // has a window manager already (a desktop's) keeps its own. False when
    // openbox did not come up.
    bool start()
    {
        if (running_wm())
            return true;
        const std::string dir = SOLVANE_HOST_TEST_OUTPUT_DIR;
        for (size_t i = 1; i <= dir.size(); ++i)
            if (i == dir.size() || dir[i] == '/')
                ::mkdir (dir.substr (0, i).c_str(), 0755);
        const std::string log = dir + "/openbox." + std::to_string (::getpid()) + ".log";
        pid = ::fork();
        if (pid == 0)
        {
            ::setpgid (0, 0);
            if (std::freopen (log.c_str(), "w", stdout) == nullptr || std::freopen (log.c_str(), "a", stderr) == nullptr)
                ::_exit (127);
            ::execlp ("openbox", "openbox", "--sm-disable", (char*) nullptr);
            ::_exit (127);
        }
        if (pid < 0)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (running_wm())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        stop();
        return false;
    }

    void stop()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
            pid = -1;
            // Until the server has seen it go, a window manager started
            // next would find the screen taken.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
            while (running_wm() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
    }

    // Whether a window manager shows itself on the root window (EWMH).
    static bool running_wm()
    {
        Display* d = XOpenDisplay (nullptr);
        if (d == nullptr)
            return false;
        bool found = false;
        const Atom check = XInternAtom (d, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty (d, DefaultRootWindow (d), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success
            && data != nullptr)
        {
            const Window w = *(Window*) data;
            XFree (data);
            // The window it names must exist: a manager that ended leaves the
            // property behind.
            XWindowAttributes a {};
            found = count == 1 && w != 0 && XGetWindowAttributes (d, w, &a) != 0;
        }
        XCloseDisplay (d);
        return found;
    }

private:
    pid_t pid = -1;
};

// The window that has X's input focus, 0 for none (or PointerRoot).
inline unsigned long x_focus_window()
{
    Display* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return 0;
    Window w = 0;
    int revert = 0;
    XGetInputFocus (d, &w, &revert);
    XCloseDisplay (d);
    return w == PointerRoot ? 0 : (unsigned long) w;
}

// Whether another client holds the keyboard grab: ours fails then.
inline bool keyboard_grabbed_elsewhere()
{
    Display* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return false;
    const int result = XGrabKeyboard (d, DefaultRootWindow (d), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (result == GrabSuccess)
        XUngrabKeyboard (d, CurrentTime);
    XCloseDisplay (d);
    return result == AlreadyGrabbed;
}

// A place on the editor in design units (the window at scale 1).
struct Editor_Point
{
    const char* name;
    double x, y;
};

inline double editor_scale (const Plug_View_Host& view)
{
    const auto size = view.view_size();
    return size ? size->width / 2199.0 : 0.4;
}

inline std::pair<int, int> in_pixels (const Editor_Point& p, double s)
{
    return { (int) std::lround (p.x * s), (int) std::lround (p.y * s) };
}

// The pointer to a place in the window's pixels (outside it too: "--" keeps
// a negative number from being read as an option).
inline bool pointer_to (const Plug_View_Host& view, std::pair<int, int> p)
{
    return xdotool ("mousemove --window " + std::to_string (view.x_window()) + " -- " + std::to_string (p.first) + " "
                    + std::to_string (p.second));
}

inline bool pointer_to (const Plug_View_Host& view, const Editor_Point& p)
{
    return pointer_to (view, in_pixels (p, editor_scale (view)));
}

// A plug-in with its editor open in a window of our host's: the window
// placed where asked, then the editor run a while (its first paint).
struct Open_Editor
{
    std::unique_ptr<Loaded_Plugin> plugin;
    std::unique_ptr<Plug_View_Host> view;

    ::testing::AssertionResult open (std::chrono::milliseconds run = std::chrono::milliseconds (300),
                                     std::optional<std::pair<int, int>> at = std::nullopt, Loaded_Plugin::Options options = {})
    {
        plugin = make_plugin (options);
        if (plugin == nullptr)
            return ::testing::AssertionFailure() << "no plug-in";
        view = std::make_unique<Plug_View_Host> (*plugin);
        std::string error;
        if (! view->open (&error))
            return ::testing::AssertionFailure() << error;
        if (at && ! view->move_window (at->first, at->second))
            return ::testing::AssertionFailure() << "the window cannot be moved to " << at->first << ", " << at->second;
        view->pump (run);
        return ::testing::AssertionSuccess();
    }
};

// The real pointer's button pressed where the pointer is, then `steps` moves
// of (dx, dy), the editor running after the press and after each move. False
// when the press failed.
inline bool press_and_move (Plug_View_Host& view, int dx, int dy, int steps,
                            std::chrono::milliseconds after_press = std::chrono::milliseconds (60),
                            std::chrono::milliseconds after_move = std::chrono::milliseconds (40), const std::string& button = "1")
{
    const bool pressed = xdotool ("mousedown " + button);
    view.pump (after_press);
    for (int i = 0; i < steps; ++i)
    {
        xdotool ("mousemove_relative -- " + std::to_string (dx) + " " + std::to_string (dy));
        view.pump (after_move);
    }
    return pressed;
}

// The same, and the button released: a drag. False when the press or the
// release failed.
inline bool drag_by (Plug_View_Host& view, int dx, int dy, int steps,
                     std::chrono::milliseconds after_press = std::chrono::milliseconds (60),
                     std::chrono::milliseconds after_move = std::chrono::milliseconds (40), const std::string& button = "1")
{
    const bool pressed = press_and_move (view, dx, dy, steps, after_press, after_move, button);
    const bool released = xdotool ("mouseup " + button);
    return pressed && released;
}

// Writes a look at the window as a PPM image under the test output.
inline void save_ppm (const Plug_View_Host::Window_Image& image, const std::string& name)
{
    std::ofstream out (std::string (SOLVANE_HOST_TEST_OUTPUT_DIR) + "/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << image.width << " " << image.height << "\n255\n";
    for (const auto c : image.pixels)
        out << (char) ((c >> 16) & 0xff) << (char) ((c >> 8) & 0xff) << (char) (c & 0xff);
}

} // namespace host_test

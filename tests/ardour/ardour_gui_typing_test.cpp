// Typing and hovering in Ardour's own GUI, on a private Xvfb server with
// openbox (a click-to-focus window manager, as on a desktop): the plug-in's
// window sits in Ardour's, which speaks no XEmbed to it and keeps X's focus
// for itself. A double-click on a control, a value typed with its unit and
// Return reach the plug-in; Escape leaves the value; the track's mute and
// solo never change while typing. With two editors open, each shows the
// hover of the pointer over it, whichever was clicked last.
#include "ardour_test_support.h"
#include "tests/support/plugin_test_support.h"

#include <juce_core/juce_core.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

namespace ardour_test
{
namespace
{
using namespace std::chrono_literals;

int ignore_x_error (Display*, XErrorEvent*)
{
    return 0;
}

struct X_Connection
{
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

// A shown window, placed in root coordinates (a window manager puts
// top-level windows into frames of its own).
struct Shown
{
    Window id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

std::vector<Window> children_of (Display* d, Window w)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> found;
    if (XQueryTree (d, w, &root, &parent, &children, &count) != 0 && children != nullptr)
    {
        found.assign (children, children + count);
        XFree (children);
    }
    return found;
}

std::optional<Shown> shown (Display* d, Window w)
{
    XWindowAttributes a {};
    if (XGetWindowAttributes (d, w, &a) == 0 || a.map_state != IsViewable)
        return std::nullopt;
    Shown s;
    s.id = w;
    Window child = 0;
    if (XTranslateCoordinates (d, w, DefaultRootWindow (d), 0, 0, &s.x, &s.y, &child) == 0)
        return std::nullopt;
    s.width = a.width;
    s.height = a.height;
    return s;
}

std::string name_of (Display* d, Window w)
{
    char* name = nullptr;
    std::string out;
    if (XFetchName (d, w, &name) != 0 && name != nullptr)
    {
        out = name;
        XFree (name);
    }
    return out;
}

// The shown window with this name at most two levels below the root.
std::optional<Shown> window_named (Display* d, const std::string& name)
{
    for (const auto top : children_of (d, DefaultRootWindow (d)))
    {
        if (name_of (d, top) == name)
            if (auto s = shown (d, top))
                return s;
        for (const auto inner : children_of (d, top))
            if (name_of (d, inner) == name)
                if (auto s = shown (d, inner))
                    return s;
    }
    return std::nullopt;
}

// The largest shown window nested at least two levels inside `w`: the
// plug-in's editor in the socket below Ardour's toolbar.
std::optional<Shown> largest_embedded (Display* d, Window w, int depth = 0)
{
    std::optional<Shown> best;
    for (const auto child : children_of (d, w))
    {
        auto s = shown (d, child);
        if (! s)
            continue;
        auto candidate = depth >= 1 ? s : std::nullopt;
        if (const auto inner = largest_embedded (d, child, depth + 1))
            if (! candidate || inner->width * inner->height > candidate->width * candidate->height)
                candidate = inner;
        if (candidate && (! best || candidate->width * candidate->height > best->width * best->height))
            best = candidate;
    }
    return best;
}

void save_screen (Display* d, const fs::path& file)
{
    XWindowAttributes root {};
    XGetWindowAttributes (d, DefaultRootWindow (d), &root);
    XImage* image = XGetImage (d, DefaultRootWindow (d), 0, 0, (unsigned) root.width, (unsigned) root.height, AllPlanes, ZPixmap);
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

bool window_manager_running (Display* d)
{
    const Atom check = XInternAtom (d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty (d, DefaultRootWindow (d), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) != Success
        || data == nullptr)
        return false;
    const Window w = *(Window*) data;
    XFree (data);
    XWindowAttributes a {};
    return count == 1 && XGetWindowAttributes (d, w, &a) != 0;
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

// What a saved session holds of the track "Strip": its mute and solo, and
// the plug-in's component state.
struct Saved_Strip
{
    std::string mute, solo;
    std::optional<std::vector<uint8_t>> state;
};

Saved_Strip read_session (const fs::path& file)
{
    Saved_Strip out;
    const auto xml = juce::parseXML (juce::File (file.string()));
    if (xml == nullptr)
        return out;
    const auto* routes = xml->getChildByName ("Routes");
    if (routes == nullptr)
        return out;
    for (auto* route : routes->getChildIterator())
    {
        if (route->getStringAttribute ("name") != "Strip")
            continue;
        for (auto* c : route->getChildWithTagNameIterator ("Controllable"))
        {
            if (c->getStringAttribute ("name") == "mute")
                out.mute = c->getStringAttribute ("value").toStdString();
            if (c->getStringAttribute ("name") == "solo")
                out.solo = c->getStringAttribute ("self-solo", c->getStringAttribute ("value")).toStdString();
        }
        for (auto* processor : route->getChildWithTagNameIterator ("Processor"))
            if (processor->getStringAttribute ("type") == "vst3" && processor->getStringAttribute ("name") == "Sol Vane")
                if (auto* vst3 = processor->getChildByName ("vst3"))
                    if (auto* chunk = vst3->getChildByName ("chunk"))
                    {
                        std::string error;
                        out.state = component_state_from_chunk (chunk->getAllSubText().toStdString(), &error);
                    }
    }
    return out;
}

// All runs of the inserts' colour at least 40 pixels long, one per mixer
// strip (the longest of each), left to right.
std::vector<std::pair<int, int>> find_inserts (Display* d, const Shown& area)
{
    XImage* image = XGetImage (d, DefaultRootWindow (d), area.x, area.y, (unsigned) area.width, (unsigned) area.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    const auto ruddy = [&] (int x, int y) {
        const auto p = XGetPixel (image, x, y);
        const int r = (int) ((p >> 16) & 0xff), g = (int) ((p >> 8) & 0xff), b = (int) (p & 0xff);
        return r >= 70 && r <= 150 && r - g >= 25 && std::abs (g - b) <= 10;
    };
    struct Run { int length, x, y; };
    std::vector<Run> best;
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
                const Run run { last - start + 1, (start + last) / 2, y };
                if (run.length >= 40)
                {
                    auto same = std::find_if (best.begin(), best.end(), [&] (const Run& r) { return std::abs (r.x - run.x) < 40; });
                    if (same == best.end())
                        best.push_back (run);
                    else if (run.length > same->length)
                        *same = run;
                }
                start = -1;
            }
        }
    }
    XDestroyImage (image);
    std::sort (best.begin(), best.end(), [] (const Run& a, const Run& b) { return a.x < b.x; });
    std::vector<std::pair<int, int>> out;
    for (const auto& r : best)
        out.emplace_back (area.x + r.x, area.y + r.y);
    return out;
}

// The share of dark pixels in a rectangle of the screen.
double dark_share (Display* d, int x, int y, int w, int h)
{
    XImage* image = XGetImage (d, DefaultRootWindow (d), x, y, (unsigned) w, (unsigned) h, AllPlanes, ZPixmap);
    if (image == nullptr)
        return -1.0;
    int dark = 0;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
        {
            const auto p = XGetPixel (image, i, j);
            dark += ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) < 300 ? 1 : 0;
        }
    XDestroyImage (image);
    return (double) dark / std::max (1, w * h);
}

// Ardour's GUI on a session of ours, on a private Xvfb server with openbox.
struct Ardour_Desktop
{
    Ardour_Desktop (const fs::path& test_folder, Environment base) : folder (test_folder), environment (std::move (base))
    {
        give_up = std::chrono::steady_clock::now() + 300s;
    }

    std::chrono::milliseconds within (std::chrono::milliseconds limit) const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (give_up - std::chrono::steady_clock::now());
        return std::max (0ms, std::min (limit, left));
    }

    // Xvfb, openbox, then Ardour on the session in `session_file`.
    ::testing::AssertionResult start (const fs::path& session_file)
    {
        const auto ardour = find_program ("ardour");
        const auto xvfb = find_program ("Xvfb");
        xdotool = find_program ("xdotool");
        const auto openbox = find_program ("openbox");
        if (! (ardour && xvfb && xdotool && openbox))
            return ::testing::AssertionFailure() << "this test needs ardour, Xvfb, xdotool and openbox (the README's set-up command installs them)";
        std::ofstream (session_file.parent_path() / "instant.xml") << R"xml(<?xml version="1.0" encoding="UTF-8"?>
<instant>
  <Main x="0" y="0" w="1348" h="713" current-tab="mixer"/>
</instant>
)xml";
        std::string error;
        std::mt19937 random (std::random_device {}());
        for (int attempt = 0; attempt < 5 && display_name.empty(); ++attempt)
        {
            const int number = 30200 + (int) (random() % 30000);
            if (display_taken (number))
                continue;
            const auto name = ":" + std::to_string (number);
            if (! server.start ({ xvfb->string(), name, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset" }, environment,
                                folder, folder / "xvfb.log", -1, &error))
                return ::testing::AssertionFailure() << error;
            if (poll_until ([&] { return server.exited() || X_Connection (name).display != nullptr; }, within (10s)) && ! server.exited())
                display_name = name;
            else
                server.end();
        }
        if (display_name.empty())
            return ::testing::AssertionFailure() << "Xvfb did not start; see " << folder / "xvfb.log";
        x = std::make_unique<X_Connection> (display_name);
        if (x->display == nullptr)
            return ::testing::AssertionFailure() << "cannot connect to " << display_name;
        environment.emplace_back ("DISPLAY", display_name);
        if (! wm.start ({ openbox->string(), "--sm-disable" }, environment, folder, folder / "openbox.log", -1, &error))
            return ::testing::AssertionFailure() << error;
        if (! poll_until ([&] { return window_manager_running (x->display); }, within (10s)))
            return ::testing::AssertionFailure() << "openbox did not start";
        if (! gui.start ({ ardour->string(), session_file.string() }, environment, folder, folder / "ardour.log", -1, &error))
            return ::testing::AssertionFailure() << error;
        const auto title = session_file.stem().string() + " - Ardour";
        if (! poll_until ([&] { return gui.exited() || (main_window = window_named (x->display, title)); }, within (120s)) || ! main_window)
            return ::testing::AssertionFailure() << "Ardour's main window did not show; " << state();
        return ::testing::AssertionSuccess();
    }

    std::string state() const
    {
        save_screen (x->display, folder / "screen.ppm");
        return "Ardour's log: " + (folder / "ardour.log").string() + ", the screen: " + (folder / "screen.ppm").string();
    }

    void run_xdotool (std::vector<std::string> arguments)
    {
        arguments.insert (arguments.begin(), xdotool->string());
        const auto r = run_process (arguments, environment, folder, folder / "xdotool.log", std::chrono::seconds (20));
        EXPECT_TRUE (r.succeeded()) << "xdotool " << r.describe();
    }

    // The inserts in the mixer, once its layout has settled (found at the
    // same places twice in a row), with the pointer off them.
    std::vector<std::pair<int, int>> inserts (size_t wanted)
    {
        run_xdotool ({ "mousemove", "1919", "1079" });
        std::vector<std::pair<int, int>> previous, settled;
        poll_until ([&] {
            const auto window = window_named (x->display, main_window_title());
            const auto now = window ? find_inserts (x->display, *window) : std::vector<std::pair<int, int>> {};
            if (now.size() == wanted && now == previous)
                settled = now;
            previous = now;
            return ! settled.empty();
        }, within (30s), 500ms);
        return settled;
    }

    std::string main_window_title() const { return name_of (x->display, main_window->id); }

    // Double-clicks on an insert until the plug-in window of that title shows.
    std::optional<Shown> open_editor (size_t insert, size_t inserts_shown, const std::string& title)
    {
        std::optional<Shown> window;
        for (int attempt = 0; attempt < 3 && ! window; ++attempt)
        {
            const auto found = inserts (inserts_shown);
            if (found.size() != inserts_shown)
                return std::nullopt;
            run_xdotool ({ "mousemove", std::to_string (found[insert].first), std::to_string (found[insert].second), "click", "--repeat",
                           "2", "--delay", "80", "1" });
            poll_until ([&] { return (window = window_named (x->display, title)).has_value(); }, within (15s));
        }
        return window;
    }

    // The plug-in's own window inside a plug-in window, at a real size.
    std::optional<Shown> editor_in (const Shown& window)
    {
        std::optional<Shown> editor;
        poll_until ([&] {
            editor = largest_embedded (x->display, window.id);
            return editor && editor->width >= 300 && editor->height >= 300;
        }, within (10s));
        return editor;
    }

    // Saved first: Ardour asks before it quits a session with changes.
    void quit()
    {
        run_xdotool ({ "windowactivate", "--sync", std::to_string (main_window->id) });
        std::this_thread::sleep_for (300ms);
        run_xdotool ({ "key", "ctrl+s" });
        std::this_thread::sleep_for (1000ms);
        run_xdotool ({ "key", "ctrl+q" });
        EXPECT_TRUE (gui.wait (within (60s))) << "Ardour did not quit; " << state();
        gui.end();
        EXPECT_EQ (gui.signal(), 0) << "Ardour crashed; " << state();
    }

    fs::path folder;
    Environment environment;
    std::chrono::steady_clock::time_point give_up;
    std::optional<fs::path> xdotool;
    Child_Process server, wm, gui;
    std::string display_name;
    std::unique_ptr<X_Connection> x;
    std::optional<Shown> main_window;
};
} // namespace

TEST_F (Ardour_Test, GuiTypedValuesReachThePluginAndNoKeyMutesOrSolosTheTrack)
{
    const auto& ours = our_view();
    ASSERT_FALSE (ours.name.empty());
    write_ardour_config (home);
    run_lua ("gui_session.lua", { (folder / "session").string() });
    ASSERT_FALSE (HasFailure());
    Ardour_Desktop desk (folder, environment());
    const auto session_file = folder / "session" / "gui.ardour";
    ASSERT_TRUE (desk.start (session_file));

    const auto title = "Strip: " + ours.name + " (by " + ours.vendor + ") [VST3]";
    const auto plugin_window = desk.open_editor (0, 1, title);
    ASSERT_TRUE (plugin_window) << "double-clicks on the insert opened no \"" << title << "\"; " << desk.state();
    ASSERT_TRUE (desk.editor_in (*plugin_window)) << "no editor inside Ardour's plug-in window; " << desk.state();
    std::this_thread::sleep_for (1500ms);
    const auto editor = desk.editor_in (*plugin_window);
    ASSERT_TRUE (editor);
    const double s = editor->width / 2199.0;
    const auto double_click = [&] (double dx, double dy) {
        desk.run_xdotool ({ "mousemove", std::to_string (editor->x + (int) std::lround (dx * s)),
                            std::to_string (editor->y + (int) std::lround (dy * s)) });
        std::this_thread::sleep_for (300ms);
        desk.run_xdotool ({ "click", "--repeat", "2", "--delay", "80", "1" });
        std::this_thread::sleep_for (600ms);
    };
    const auto type = [&] (const std::string& text) {
        desk.run_xdotool ({ "type", "--delay", "60", "--", text });
        std::this_thread::sleep_for (400ms);
    };
    const auto key = [&] (const std::string& keys) {
        desk.run_xdotool ({ "key", "--delay", "60", keys });
        std::this_thread::sleep_for (600ms);
    };

    // The attack knob: "5 ms" holds the editor's mute and solo keys.
    double_click (406, 904);
    type ("5 ms");
    key ("Return");
    // The input slider: a value typed, then dropped with Escape.
    double_click (2067, 350);
    type ("-6 dB");
    key ("Escape");
    ASSERT_TRUE (desk.gui.running()) << "Ardour ended while typing; " << desk.state();
    save_screen (desk.x->display, folder / "typed.ppm");

    // Saved from Ardour's main window, where its own keys go.
    desk.run_xdotool ({ "windowactivate", "--sync", std::to_string (desk.main_window->id) });
    std::this_thread::sleep_for (500ms);
    const auto saved_before = fs::last_write_time (session_file);
    key ("ctrl+s");
    EXPECT_TRUE (poll_until ([&] { return fs::last_write_time (session_file) != saved_before; }, desk.within (20s)))
        << "Ardour did not save; " << desk.state();

    const auto saved = read_session (session_file);
    ASSERT_TRUE (saved.state) << "no state of the plug-in in " << session_file;
    EXPECT_EQ (saved.mute, "0") << "typing muted the track";
    EXPECT_EQ (saved.solo, "0") << "typing soloed the track";
    auto plugin = host_test::make_plugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->set_state (*saved.state), Steinberg::kResultOk);
    EXPECT_NEAR (plugin->normalized_value (our_parameter ("compattack").id), our_value ("compattack", "5 ms"), 1e-6)
        << "the typed attack did not arrive";
    const auto input = our_parameter ("input");
    EXPECT_NEAR (plugin->normalized_value (input.id), input.default_normalized, 1e-6) << "Escape did not leave the input";
    desk.quit();
}

// Two editors open side by side: after a click in one, the pointer over the
// other's input knob shows the balloon and hint in that other one alone.
TEST_F (Ardour_Test, GuiTwoEditorsEachShowTheHoverOfThePointerOverIt)
{
    const auto& ours = our_view();
    ASSERT_FALSE (ours.name.empty());
    write_ardour_config (home);
    run_lua ("gui_two_tracks.lua", { (folder / "session").string() });
    ASSERT_FALSE (HasFailure());
    Ardour_Desktop desk (folder, environment());
    ASSERT_TRUE (desk.start (folder / "session" / "gui.ardour"));

    const char* names[2] = { "Vocal Lead", "Bass DI" };
    std::string titles[2];
    std::optional<Shown> editors[2];
    for (size_t i = 0; i < 2; ++i)
    {
        titles[i] = std::string (names[i]) + ": " + ours.name + " (by " + ours.vendor + ") [VST3]";
        const auto window = desk.open_editor (i, 2, titles[i]);
        ASSERT_TRUE (window) << "no \"" << titles[i] << "\"; " << desk.state();
        // Side by side, as a user puts them: the first off the mixer's
        // strips, so that the second insert stays in sight.
        desk.run_xdotool ({ "windowmove", "--sync", std::to_string (window->id), i == 0 ? "1035" : "0", "0" });
        std::this_thread::sleep_for (500ms);
    }
    // Both above Ardour's main window, then where their editors are.
    for (size_t i = 0; i < 2; ++i)
    {
        const auto window = window_named (desk.x->display, titles[i]);
        ASSERT_TRUE (window);
        desk.run_xdotool ({ "windowactivate", "--sync", std::to_string (window->id) });
        std::this_thread::sleep_for (300ms);
    }
    std::this_thread::sleep_for (1500ms);
    for (size_t i = 0; i < 2; ++i)
    {
        const auto window = window_named (desk.x->display, titles[i]);
        ASSERT_TRUE (window);
        editors[i] = desk.editor_in (*window);
        ASSERT_TRUE (editors[i]) << "no editor inside \"" << titles[i] << "\"; " << desk.state();
    }
    const double s = editors[0]->width / 2199.0;
    const bool apart = editors[1]->x + editors[1]->width <= editors[0]->x || editors[0]->x + editors[0]->width <= editors[1]->x;
    ASSERT_TRUE (apart) << "the windows overlap; " << desk.state();

    const auto point = [&] (const Shown& e, double dx, double dy) {
        return std::vector<std::string> { std::to_string (e.x + (int) std::lround (dx * s)), std::to_string (e.y + (int) std::lround (dy * s)) };
    };
    // The middle of the input knob's balloon, and the hint strip.
    const auto balloon = [&] (const Shown& e) {
        return dark_share (desk.x->display, e.x + (int) (1710 * s), e.y + (int) (445 * s), (int) (270 * s), (int) (75 * s));
    };
    const auto hint = [&] (const Shown& e) {
        return dark_share (desk.x->display, e.x + (int) (48 * s), e.y + (int) (1920 * s), (int) (1853 * s), (int) (95 * s));
    };

    for (const int clicked : { 1, 0 })
    {
        const int hovered = 1 - clicked;
        SCOPED_TRACE (std::string ("clicked in ") + names[clicked] + ", hovering " + names[hovered]);
        auto at = point (*editors[clicked], 20, 1150);
        desk.run_xdotool ({ "mousemove", at[0], at[1], "click", "1" });
        std::this_thread::sleep_for (500ms);
        at = point (*editors[hovered], 2067, 350);
        desk.run_xdotool ({ "mousemove", at[0], at[1] });
        std::this_thread::sleep_for (1500ms);
        EXPECT_GT (balloon (*editors[hovered]), 0.5) << "no balloon in the editor under the pointer; " << desk.state();
        EXPECT_GT (hint (*editors[hovered]), 0.0) << "no hint in the editor under the pointer";
        EXPECT_LT (balloon (*editors[clicked]), 0.5) << "a balloon in the other editor";
        EXPECT_EQ (hint (*editors[clicked]), 0.0) << "a hint in the other editor";
    }
    desk.quit();
}

} // namespace ardour_test

// Typed values in Ardour's own GUI, on a private Xvfb server with openbox (a
// click-to-focus window manager, as on a desktop): the plug-in's window sits
// in Ardour's, which speaks no XEmbed to it and keeps X's focus for itself.
// A double-click on a control, a value typed with its unit and Return reach
// the plug-in; Escape leaves the value; the track's mute and solo never
// change while typing.
#include "ardour_test_support.h"
#include "tests/support/plugin_test_support.h"

#include <juce_core/juce_core.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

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

// The plug-in's insert in the mixer strip: the longest ruddy run of pixels
// on a row (the theme's pre-fader processor colour), text gaps bridged.
std::optional<std::pair<int, int>> find_insert (Display* d, const Shown& area)
{
    XImage* image = XGetImage (d, DefaultRootWindow (d), area.x, area.y, (unsigned) area.width, (unsigned) area.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return std::nullopt;
    const auto ruddy = [&] (int x, int y) {
        const auto p = XGetPixel (image, x, y);
        const int r = (int) ((p >> 16) & 0xff), g = (int) ((p >> 8) & 0xff), b = (int) (p & 0xff);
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
} // namespace

TEST_F (Ardour_Test, GuiTypedValuesReachThePluginAndNoKeyMutesOrSolosTheTrack)
{
    const auto give_up = std::chrono::steady_clock::now() + 300s;
    const auto within = [give_up] (std::chrono::milliseconds limit) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (give_up - std::chrono::steady_clock::now());
        return std::max (0ms, std::min (limit, left));
    };
    const auto ardour = find_program ("ardour");
    const auto xvfb = find_program ("Xvfb");
    const auto xdotool = find_program ("xdotool");
    const auto openbox = find_program ("openbox");
    ASSERT_TRUE (ardour && xvfb && xdotool && openbox)
        << "this test needs ardour, Xvfb, xdotool and openbox (the README's set-up command installs them)";
    const auto& ours = our_view();
    ASSERT_FALSE (ours.name.empty());

    write_ardour_config (home);
    run_lua ("gui_session.lua", { (folder / "session").string() });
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
    ASSERT_NE (x.display, nullptr);

    auto gui_environment = environment();
    gui_environment.emplace_back ("DISPLAY", display_name);
    Child_Process wm;
    ASSERT_TRUE (wm.start ({ openbox->string(), "--sm-disable" }, gui_environment, folder, folder / "openbox.log", -1, &error)) << error;
    ASSERT_TRUE (poll_until ([&] { return window_manager_running (x.display); }, within (10s))) << "openbox did not start";

    const auto run_xdotool = [&] (std::vector<std::string> arguments) {
        arguments.insert (arguments.begin(), xdotool->string());
        const auto r = run_process (arguments, gui_environment, folder, folder / "xdotool.log", std::chrono::seconds (20));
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

    std::optional<Shown> main_window;
    ASSERT_TRUE (poll_until ([&] { return gui.exited() || (main_window = window_named (x.display, "gui - Ardour")); }, within (120s)))
        << "Ardour's main window did not show; " << gui_state();
    ASSERT_TRUE (main_window) << "Ardour ended while starting; " << gui_state();

    // The insert, once the mixer has settled (found at one place twice).
    const auto locate_insert = [&] {
        run_xdotool ({ "mousemove", "1919", "1079" });
        std::optional<std::pair<int, int>> previous, settled;
        poll_until ([&] {
            const auto window = window_named (x.display, "gui - Ardour");
            const auto now = window ? find_insert (x.display, *window) : std::nullopt;
            if (now && previous && *now == *previous)
                settled = now;
            previous = now;
            return settled.has_value();
        }, within (30s), 500ms);
        return settled;
    };
    const auto title = "Strip: " + ours.name + " (by " + ours.vendor + ") [VST3]";
    std::optional<Shown> plugin_window;
    for (int attempt = 0; attempt < 3 && ! plugin_window; ++attempt)
    {
        const auto insert = locate_insert();
        ASSERT_TRUE (insert) << "no plug-in insert found in the mixer; " << gui_state();
        run_xdotool ({ "mousemove", std::to_string (insert->first), std::to_string (insert->second), "click", "--repeat", "2", "--delay",
                       "80", "1" });
        poll_until ([&] { return (plugin_window = window_named (x.display, title)).has_value(); }, within (15s));
    }
    ASSERT_TRUE (plugin_window) << "double-clicks on the insert opened no \"" << title << "\"; " << gui_state();

    std::optional<Shown> editor;
    ASSERT_TRUE (poll_until ([&] {
        editor = largest_embedded (x.display, plugin_window->id);
        return editor && editor->width >= 300 && editor->height >= 300;
    }, within (10s))) << "no editor inside Ardour's plug-in window; " << gui_state();
    std::this_thread::sleep_for (1500ms);
    editor = largest_embedded (x.display, plugin_window->id);
    ASSERT_TRUE (editor);
    const double s = editor->width / 2199.0;
    const auto at = [&] (double dx, double dy) {
        return std::vector<std::string> { std::to_string (editor->x + (int) std::lround (dx * s)),
                                          std::to_string (editor->y + (int) std::lround (dy * s)) };
    };
    const auto double_click = [&] (double dx, double dy) {
        auto move = at (dx, dy);
        run_xdotool ({ "mousemove", move[0], move[1] });
        std::this_thread::sleep_for (300ms);
        run_xdotool ({ "click", "--repeat", "2", "--delay", "80", "1" });
        std::this_thread::sleep_for (600ms);
    };
    const auto type = [&] (const std::string& text) {
        run_xdotool ({ "type", "--delay", "60", "--", text });
        std::this_thread::sleep_for (400ms);
    };
    const auto key = [&] (const std::string& keys) {
        run_xdotool ({ "key", "--delay", "60", keys });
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
    ASSERT_TRUE (gui.running()) << "Ardour ended while typing; " << gui_state();
    save_screen (x.display, folder / "typed.ppm");

    // Saved from Ardour's main window, where its own keys go.
    run_xdotool ({ "windowactivate", "--sync", std::to_string (main_window->id) });
    std::this_thread::sleep_for (500ms);
    const auto session_file = folder / "session" / "gui.ardour";
    const auto saved_before = fs::last_write_time (session_file);
    key ("ctrl+s");
    EXPECT_TRUE (poll_until ([&] { return fs::last_write_time (session_file) != saved_before; }, within (20s)))
        << "Ardour did not save; " << gui_state();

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

    run_xdotool ({ "key", "ctrl+q" });
    EXPECT_TRUE (gui.wait (within (60s))) << "Ardour did not quit; " << gui_state();
    gui.end();
    EXPECT_EQ (gui.signal(), 0) << "Ardour crashed; " << gui_state();
}

} // namespace ardour_test

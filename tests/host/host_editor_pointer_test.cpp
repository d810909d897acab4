// The editor as a person uses it: the real X pointer, driven with xdotool,
// over the editor that the console host shows in its own X11 window.
#include "tests/support/desktop_test_support.h"

#include <cmath>
#include <cstdio>
#include <thread>

namespace host_test
{
namespace
{
using namespace std::chrono_literals;

// Where the real pointer is on the screen.
std::pair<int, int> pointer_location()
{
    int x = -1, y = -1;
    if (auto* pipe = ::popen ("xdotool getmouselocation", "r"))
    {
        if (std::fscanf (pipe, "x:%d y:%d", &x, &y) != 2)
            x = y = -1;
        ::pclose (pipe);
    }
    return { x, y };
}

// The pixels of one rectangle of the window.
std::vector<uint32_t> pixels_of (const Plug_View_Host::Window_Image& image, int x, int y, int w, int h)
{
    std::vector<uint32_t> out;
    for (int j = std::max (0, y); j < std::min (image.height, y + h); ++j)
        for (int i = std::max (0, x); i < std::min (image.width, x + w); ++i)
            out.push_back (image.at (i, j));
    return out;
}

// Runs the editor until a region of its window stops changing (fades and
// animations over), and returns the region's pixels. A fade takes 8 ticks of
// 33 ms: the first look comes after it, then the region must hold still
// through three looks in a row, so that a loaded machine's late repaint is
// not taken for rest.
std::vector<uint32_t> settled (Plug_View_Host& view, int x, int y, int w, int h)
{
    view.pump (350ms);
    std::vector<uint32_t> last;
    int same = 0;
    for (int round = 0; round < 40; ++round)
    {
        view.pump (100ms);
        const auto image = view.capture();
        if (! image)
            return {};
        auto now = pixels_of (*image, x, y, w, h);
        same = round > 0 && now == last ? same + 1 : 0;
        if (same == 2)
            return now;
        last = std::move (now);
    }
    return last;
}

// The module tabs frame the shown module: the tab whose frame's edges run
// across it, as the spans of dark rows 75 to 375 design units long, in the
// band of rows the tabs take (a balloon may lie over the area below them).
std::vector<std::pair<int, int>> framed_tab (const Plug_View_Host::Window_Image& image, double s)
{
    const int x0 = (int) (920.0 * s), y0 = (int) (100.0 * s), x1 = (int) (2166.0 * s), y1 = (int) (190.0 * s);
    std::vector<std::pair<int, int>> spans;
    for (int y = y0; y < std::min (y1, image.height); ++y)
        for (int x = x0; x < std::min (x1, image.width);)
        {
            auto dark = [&] (int i) {
                const auto c = image.at (i, y);
                return ((c >> 16) & 0xff) + ((c >> 8) & 0xff) + (c & 0xff) < 3 * 128;
            };
            if (! dark (x))
            {
                ++x;
                continue;
            }
            const int start = x;
            while (x < std::min (x1, image.width) && dark (x))
                ++x;
            if (x - start >= (int) (75.0 * s) && x - start <= (int) (375.0 * s))
                spans.emplace_back (start, x);
        }
    std::sort (spans.begin(), spans.end());
    spans.erase (std::unique (spans.begin(), spans.end()), spans.end());
    return spans;
}

std::vector<Handler_Event> edits_of (const Loaded_Plugin& plugin, Vst::ParamID id)
{
    std::vector<Handler_Event> out;
    for (auto& e : plugin.handler().events())
        if (e.id == id && (e.kind == Handler_Event::Kind::begin_edit || e.kind == Handler_Event::Kind::perform_edit
                           || e.kind == Handler_Event::Kind::end_edit))
            out.push_back (e);
    return out;
}
} // namespace

TEST (HostEditorPointer, ADragOnTheInputKnobIsOneHostGestureAndThePointerComesBack)
{
    if (! have_xdotool())
        GTEST_SKIP() << "needs an X display and xdotool";
    Open_Editor opened;
    ASSERT_TRUE (opened.open());
    auto& plugin = opened.plugin;
    auto& view = *opened.view;

    const auto size = view.view_size();
    ASSERT_TRUE (size.has_value());
    const double s = size->width / 2199.0;
    // The input knob's centre, in the editor's pixels.
    const int x = (int) std::lround (0.921919048 * 2199.0 * s + 39.5 * s);
    const int y = (int) std::lround (0.157905489 * 1957.5 * s + 39.5 * s);
    const auto input = param (*plugin, "input").id;
    const auto notify = param (*plugin, "notify").id;
    const double before = plugin->normalized_value (input);
    plugin->handler().clear();

    ASSERT_TRUE (pointer_to (view, { x, y }));
    view.pump (100ms);
    const auto pressed_at = pointer_location();
    ASSERT_TRUE (drag_by (view, 0, -12, 5, 100ms, 50ms));
    view.pump (300ms);

    const auto edits = edits_of (*plugin, input);
    ASSERT_GE (edits.size(), 3u);
    EXPECT_EQ (edits.front().kind, Handler_Event::Kind::begin_edit);
    EXPECT_EQ (edits.back().kind, Handler_Event::Kind::end_edit);
    double last = before;
    for (size_t i = 1; i + 1 < edits.size(); ++i)
    {
        EXPECT_EQ (edits[i].kind, Handler_Event::Kind::perform_edit);
        EXPECT_GE (edits[i].value, 0.0);
        EXPECT_LE (edits[i].value, 1.0);
        EXPECT_GE (edits[i].value, last) << "moving up raises the input";
        last = edits[i].value;
    }
    EXPECT_GT (plugin->normalized_value (input), before);

    // The gesture ends with one notify edit of the instance.
    const auto pulse = edits_of (*plugin, notify);
    ASSERT_EQ (pulse.size(), 3u);
    EXPECT_EQ (pulse[1].value, 1.0);

    // The pointer was hidden while dragging and is back where the press was.
    const auto now = pointer_location();
    EXPECT_NEAR (now.first, pressed_at.first, 1);
    EXPECT_NEAR (now.second, pressed_at.second, 1);
    view.close();
}
TEST (HostEditorPointer, TheMuteKeyTogglesTheHostTrackAfterAClickInTheEditor)
{
    if (! have_xdotool())
        GTEST_SKIP() << "needs an X display and xdotool";
    Loaded_Plugin::Options options;
    options.presonus_track = Fake_Track { "Drums", 0x336699, 0, 0, 2 };
    Open_Editor opened;
    ASSERT_TRUE (opened.open (300ms, std::nullopt, options));
    auto& plugin = opened.plugin;
    auto& view = *opened.view;
    plugin->handler().clear_context_calls();

    // A click on plain background, then the key, as a person types it.
    const auto w = std::to_string (view.x_window());
    ASSERT_TRUE (xdotool ("mousemove --window " + w + " 20 300 click 1"));
    view.pump (150ms);
    ASSERT_TRUE (xdotool ("key m"));
    view.pump (300ms);

    std::vector<int> mutes;
    for (auto& c : plugin->handler().context_calls())
        if (c.kind == Context_Call::Kind::set_int && c.id == "mute")
            mutes.push_back ((int) c.value);
    EXPECT_EQ (mutes, (std::vector<int> { 1 })) << "the unmuted track is muted once";
    view.close();
}

// Every control of the compressor panel and every editor-level slider, at
// its centre with the compressor shown (the editor's first view).
const Editor_Point compressor_and_editor_controls[] = {
    { "ratio", 825, 350 },           { "threshold", 250, 625 },     { "attack", 406, 904 },
    { "release", 504, 911 },         { "output", 971, 914 },        { "mix", 1144, 936 },
    { "ext sc mix", 1322, 980 },     { "lr link", 1322, 831 },      { "final output", 1611, 1036 },
    { "sc eq pad", 751, 926 },       { "sc eq gain", 852, 926 },    { "sc eq freq", 787, 875 },
    { "sc eq q", 751, 997 },         { "sc band 1", 662, 852 },     { "sc band 2", 702, 852 },
    { "sc band 3", 740, 852 },       { "listen", 850, 1002 },       { "bypass", 1611, 1085 },
    { "input", 2067, 350 },          { "master out", 2051, 1289 },  { "lr balance", 2067, 905 },
    { "pan", 2051, 1200 },           { "width", 2051, 1127 },       { "drive", 1809, 481 },
    { "distortion output", 1859, 539 }, { "distortion mix", 1939, 507 },
};

// On a desktop whose editor sits at the screen's top-left, a click or a
// short drag on any control leaves that control's module shown and its hint
// in the strip: nothing the press does takes the pointer elsewhere.
TEST (HostEditorPointer, PressesWithTheWindowAtTheScreensOriginStayOnTheirControl)
{
    if (! have_xdotool())
        GTEST_SKIP() << "needs an X display and xdotool";
    Open_Editor opened;
    ASSERT_TRUE (opened.open (300ms, std::pair (0, 0)));
    auto& view = *opened.view;
    const double s = editor_scale (view);
    // The hint strip, and a place on the selector strip whose own hint
    // differs from every control's.
    const int hx = (int) (48.0 * s), hy = (int) (1916.0 * s), hw = (int) (1853.0 * s), hh = (int) (101.0 * s);
    const Editor_Point strip { "strip", 1000, 1750 };

    ASSERT_TRUE (pointer_to (view, in_pixels (strip, s)));
    settled (view, hx, hy, hw, hh);
    const auto first = view.capture();
    ASSERT_TRUE (first);
    const auto compressor_tab = framed_tab (*first, s);
    ASSERT_FALSE (compressor_tab.empty());

    for (const auto& control : compressor_and_editor_controls)
    {
        SCOPED_TRACE (control.name);
        ASSERT_TRUE (pointer_to (view, in_pixels (strip, s)));
        const auto neutral = settled (view, hx, hy, hw, hh);
        ASSERT_TRUE (pointer_to (view, in_pixels (control, s)));
        const auto hint = settled (view, hx, hy, hw, hh);
        ASSERT_NE (hint, neutral) << "the pointer found no control there";

        for (const bool drag : { false, true })
        {
            SCOPED_TRACE (drag ? "short drag" : "click");
            if (drag)
            {
                // Small enough to stay on the smallest button, which
                // leaves the pointer where it is.
                drag_by (view, 1, -1, 3);
            }
            else
                xdotool ("click 1");
            const auto after = settled (view, hx, hy, hw, hh);
            const bool same_hint = after == hint;
            EXPECT_TRUE (same_hint) << "the hint strip shows another control's hint";
            const auto now = view.capture();
            ASSERT_TRUE (now);
            const bool same_module = framed_tab (*now, s) == compressor_tab;
            EXPECT_TRUE (same_module) << "another module is shown";
            if (! same_hint || ! same_module)
                save_ppm (*now, std::string ("origin_press_") + control.name + (drag ? "_drag" : "_click"));
        }
    }
    view.close();
}

// Wherever the window is, no press, drag, wheel turn, reset, listening
// press or close in the middle of a drag puts the pointer outside it.
TEST (HostEditorPointer, NoGestureMovesThePointerOutsideTheWindow)
{
    if (! have_xinput())
        GTEST_SKIP() << "needs an X display, xdotool and xinput";
    Open_Editor opened;
    ASSERT_TRUE (opened.open (300ms, std::pair (300, 200)));
    auto& view = opened.view;
    const double s = editor_scale (*view);
    const auto size = view->view_size();
    ASSERT_TRUE (size);
    const auto origin = view->window_position();
    ASSERT_TRUE (origin);
    // The pointer starts inside: wherever an earlier test left it, the
    // window's own arrival there is not a gesture.
    pointer_to (*view, { size->width / 2, size->height / 2 });
    view->pump (300ms);

    Pointer_Log log;
    ASSERT_TRUE (log.start (std::string (SOLVANE_HOST_TEST_OUTPUT_DIR) + "/pointer." + std::to_string (::getpid()) + ".log"));
    view->pump (300ms);

    auto press_and_drag = [&] (const Editor_Point& p, const char* button, const std::string& keys = {}) {
        SCOPED_TRACE (p.name);
        pointer_to (*view, in_pixels (p, s));
        view->pump (100ms);
        if (! keys.empty())
            xdotool ("keydown " + keys);
        drag_by (*view, 6, -9, 4, 60ms, 40ms, button);
        if (! keys.empty())
            xdotool ("keyup " + keys);
        view->pump (200ms);
    };
    auto click = [&] (const Editor_Point& p, const std::string& keys = {}) {
        pointer_to (*view, in_pixels (p, s));
        view->pump (100ms);
        xdotool ((keys.empty() ? std::string() : "keydown " + keys + " ") + "click 1" + (keys.empty() ? std::string() : " keyup " + keys));
        view->pump (200ms);
    };

    const Editor_Point attack { "attack", 406, 904 }, input { "input", 2067, 350 }, eq1_thumbnail { "EQ1", 784, 1296 },
        band_4 { "band 4", 1087, 870 };
    click (attack);
    press_and_drag (attack, "1");
    click (input);
    press_and_drag (input, "1");
    click (input, "ctrl");
    click (input, "ctrl");
    // The first equaliser, shown by hovering its thumbnail.
    pointer_to (*view, in_pixels (eq1_thumbnail, s));
    view->pump (1500ms);
    click (band_4);
    press_and_drag (band_4, "1");
    pointer_to (*view, in_pixels (band_4, s));
    for (const char* wheel : { "4", "4", "5" })
    {
        xdotool (std::string ("click ") + wheel);
        view->pump (150ms);
    }
    // Listening: the right button on a handle.
    press_and_drag (band_4, "3");
    // The editor closed while the pointer is hidden in a drag.
    pointer_to (*view, in_pixels (band_4, s));
    view->pump (100ms);
    press_and_move (*view, 0, -10, 1, 60ms, 60ms);
    view->close();
    xdotool ("mouseup 1");
    view.reset();
    std::this_thread::sleep_for (300ms);
    log.stop();

    const auto positions = log.positions();
    ASSERT_GT (positions.size(), 20u) << "the log saw no pointer";
    int outside = 0;
    for (const auto& [x, y] : positions)
        if (x < origin->first || y < origin->second || x >= origin->first + size->width || y >= origin->second + size->height)
        {
            if (outside++ < 10)
                ADD_FAILURE() << "the pointer was at " << x << ", " << y << ", outside the window at " << origin->first << ", "
                              << origin->second << " of " << to_string (*size);
        }
    EXPECT_EQ (outside, 0);
}
// An editor closed in the middle of a drag never hears the release, which
// goes to a window that is gone; the next editor of the process still takes
// a press as a press.
TEST (HostEditorPointer, AnEditorClosedInADragLeavesNoButtonDownForTheNext)
{
    if (! have_xdotool())
        GTEST_SKIP() << "needs an X display and xdotool";
    auto plugin = make_plugin();
    ASSERT_NE (plugin, nullptr);
    const Editor_Point input { "input", 2067, 350 };
    const auto input_gain = param (*plugin, "input").id;
    std::string error;
    for (const bool close_in_drag : { true, false })
    {
        SCOPED_TRACE (close_in_drag ? "the editor closed in a drag" : "the next editor");
        Plug_View_Host view (*plugin);
        ASSERT_TRUE (view.open (&error)) << error;
        view.pump (300ms);
        const double s = editor_scale (view);
        plugin->handler().clear();
        ASSERT_TRUE (pointer_to (view, in_pixels (input, s)));
        view.pump (100ms);
        press_and_move (view, 0, -9, 3);
        if (close_in_drag)
        {
            view.close();
            xdotool ("mouseup 1");
            // Closing ends the drag as a release would.
            const auto edits = edits_of (*plugin, input_gain);
            ASSERT_FALSE (edits.empty());
            EXPECT_EQ (edits.front().kind, Handler_Event::Kind::begin_edit);
            EXPECT_EQ (edits.back().kind, Handler_Event::Kind::end_edit);
            continue;
        }
        xdotool ("mouseup 1");
        view.pump (300ms);
        auto edits = edits_of (*plugin, input_gain);
        // JUCE still hands the closed editor's release to the control under
        // the first move over this one: an end without a begin, which hosts
        // ignore. What counts is that the press below starts a drag.
        if (! edits.empty() && edits.front().kind == Handler_Event::Kind::end_edit)
            edits.erase (edits.begin());
        ASSERT_GE (edits.size(), 3u) << "the press did not start a drag";
        EXPECT_EQ (edits.front().kind, Handler_Event::Kind::begin_edit);
        EXPECT_EQ (edits.back().kind, Handler_Event::Kind::end_edit);
        view.close();
    }
}

} // namespace host_test

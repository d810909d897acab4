// The editor as a person uses it: the real X pointer, driven with xdotool,
// over the editor that the console host shows in its own X11 window.
#include "host_test_support.h"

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
    auto plugin = make_plugin();
    ASSERT_NE (plugin, nullptr);
    Plug_View_Host view (*plugin);
    std::string error;
    ASSERT_TRUE (view.open (&error)) << error;
    view.pump (300ms);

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

    ASSERT_TRUE (xdotool ("mousemove --window " + std::to_string (view.x_window()) + " " + std::to_string (x) + " " + std::to_string (y)));
    view.pump (100ms);
    const auto pressed_at = pointer_location();
    ASSERT_TRUE (xdotool ("mousedown 1"));
    view.pump (100ms);
    for (int i = 0; i < 5; ++i)
    {
        xdotool ("mousemove_relative -- 0 -12");
        view.pump (50ms);
    }
    ASSERT_TRUE (xdotool ("mouseup 1"));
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
    auto plugin = make_plugin (options);
    ASSERT_NE (plugin, nullptr);
    Plug_View_Host view (*plugin);
    std::string error;
    ASSERT_TRUE (view.open (&error)) << error;
    view.pump (300ms);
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
} // namespace host_test

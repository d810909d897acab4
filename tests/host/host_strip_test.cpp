// The instance selector strip as a console user sees it: several instances in
// one process on PreSonus-style host tracks, the editor of one of them in the
// console host's X11 window, the real pointer driven with xdotool, and the
// host's own view of each track and parameter.
#include "tests/support/host_test_support.h"

#include <cstring>
#include <thread>

namespace host_test
{
namespace
{
using namespace std::chrono_literals;

Fake_Track track (const std::string& name, int index, bool soloed = false)
{
    Fake_Track t;
    t.name = name;
    t.index = index;
    t.solo = soloed ? 1 : 0;
    t.colour = (int32) 0xff336699u;
    if (index < 0)
        t.answered.erase ("index");   // the host gives this track no index
    return t;
}

std::unique_ptr<Loaded_Plugin> plugin_on (const Fake_Track& t)
{
    Loaded_Plugin::Options options;
    options.presonus_track = t;
    return make_plugin (options);
}

// The component state with these strip positions starting rows.
std::vector<uint8_t> with_line_breaks (const std::vector<uint8_t>& state, const std::vector<int>& breaks)
{
    if (state.size() < 9 || std::string (state.begin(), state.begin() + 4) != "VC2!")
        return {};
    uint32_t size = 0;
    std::memcpy (&size, state.data() + 4, 4);
    if (8 + (size_t) size + 1 > state.size())
        return {};
    std::string xml (state.begin() + 8, state.begin() + 8 + size);
    const std::string none = "num_new_lines=\"0\"";
    const auto at = xml.find (none);
    if (at == std::string::npos)
        return {};
    std::string lines = "num_new_lines=\"" + std::to_string (breaks.size()) + "\"";
    for (size_t i = 0; i < breaks.size(); ++i)
        lines += " button_i_to_go_to_new_line" + std::to_string (i) + "=\"" + std::to_string (breaks[i]) + "\"";
    xml.replace (at, none.size(), lines);

    std::vector<uint8_t> out (state.begin(), state.begin() + 4);
    const uint32_t new_size = (uint32_t) xml.size();
    out.resize (8);
    std::memcpy (out.data() + 4, &new_size, 4);
    out.insert (out.end(), xml.begin(), xml.end());
    out.push_back (0);
    out.insert (out.end(), state.begin() + 8 + size + 1, state.end());
    return out;
}

bool edited (const Loaded_Plugin& plugin, Vst::ParamID id)
{
    for (auto& e : plugin.handler().events())
        if (e.id == id && e.kind == Handler_Event::Kind::perform_edit)
            return true;
    return false;
}

std::vector<int> solo_sets (const Loaded_Plugin& plugin)
{
    std::vector<int> out;
    for (auto& c : plugin.handler().context_calls())
        if (c.kind == Context_Call::Kind::set_int && c.id == "solo")
            out.push_back ((int) c.value);
    return out;
}

// Points of the editor in its own pixels at scale s.
struct Editor_Points
{
    double s;
    // The first button of a strip row (a button is at least 30 wide).
    std::pair<int, int> row_start (int row) const
    {
        return { (int) std::lround ((69.4 + 12.0) * s), (int) std::lround ((1478.5 + 88.40001 * row + 29.35) * s) };
    }
    // Inside the strip frame, right of every button.
    std::pair<int, int> empty_strip() const { return { (int) std::lround (1860.0 * s), (int) std::lround (1890.0 * s) }; }
};

class Strip_View
{
public:
    Strip_View (Loaded_Plugin& plugin) : view (plugin) {}

    bool open (std::string* error)
    {
        if (! view.open (error))
            return false;
        view.pump (600ms);
        const auto size = view.view_size();
        if (! size)
            return false;
        points.s = size->width / 2199.0;
        return true;
    }

    bool move_to (std::pair<int, int> p)
    {
        const bool ok = xdotool ("mousemove --window " + std::to_string (view.x_window()) + " " + std::to_string (p.first) + " "
                                 + std::to_string (p.second));
        view.pump (80ms);
        return ok;
    }

    void run (const std::string& arguments, std::chrono::milliseconds settle = 120ms)
    {
        xdotool (arguments);
        view.pump (settle);
    }

    void right_drag (std::pair<int, int> p, int pixels_up)
    {
        move_to (p);
        run ("mousedown 3");
        for (int i = 0; i < 3; ++i)
            run ("mousemove_relative -- 0 " + std::to_string (-pixels_up / 3), 60ms);
        run ("mouseup 3", 300ms);
    }

    Plug_View_Host view;
    Editor_Points points;
};
} // namespace

TEST (HostStrip, OrderRightDragsAndSoloShortcutsAsTheHostSeesThem)
{
    if (! have_xdotool())
        GTEST_SKIP() << "needs an X display and xdotool";
    auto alpha = plugin_on (track ("Alpha", 5));
    auto bravo = plugin_on (track ("Bravo", -1));
    auto charlie = plugin_on (track ("Charlie", 2, true));
    ASSERT_TRUE (alpha && bravo && charlie);

    // Every button in a row of its own, so that each is found at the row's start.
    const auto state = with_line_breaks (alpha->get_state(), { 1, 2 });
    ASSERT_FALSE (state.empty());
    ASSERT_EQ (alpha->set_state (state), Steinberg::kResultOk);

    const auto master_out = param (*alpha, "master out").id;
    {
        Strip_View strip (*alpha);
        std::string error;
        ASSERT_TRUE (strip.open (&error)) << error;
        const auto& pts = strip.points;

        // Sorted by host track: the one without an index first, then 2, 5.
        // A right drag on a row changes only that instance's master out.
        Loaded_Plugin* expected[] { bravo.get(), charlie.get(), alpha.get() };
        for (int row = 0; row < 3; ++row)
        {
            SCOPED_TRACE (row);
            for (auto* p : { alpha.get(), bravo.get(), charlie.get() })
                p->handler().clear();
            strip.right_drag (pts.row_start (row), 30);
            for (auto* p : { alpha.get(), bravo.get(), charlie.get() })
                EXPECT_EQ (edited (*p, master_out), p == expected[row]);
        }

        // Link Bravo to the shown Alpha, right-drag Charlie: only Charlie's
        // master out moves and the link survives the drag.
        strip.move_to (pts.row_start (0));
        strip.run ("keydown ctrl click 1 keyup ctrl", 200ms);
        for (auto* p : { alpha.get(), bravo.get(), charlie.get() })
        {
            p->handler().clear();
            p->handler().clear_context_calls();
        }
        strip.right_drag (pts.row_start (1), 30);
        EXPECT_TRUE (edited (*charlie, master_out));
        EXPECT_FALSE (edited (*alpha, master_out));
        EXPECT_FALSE (edited (*bravo, master_out));

        // Ctrl+Shift+click anywhere: the linked tracks, Alpha and Bravo, are soloed.
        strip.move_to (pts.empty_strip());
        strip.run ("keydown ctrl+shift click 1 keyup ctrl+shift", 200ms);
        EXPECT_EQ (solo_sets (*alpha), (std::vector<int> { 1 }));
        EXPECT_EQ (solo_sets (*bravo), (std::vector<int> { 1 }));
        EXPECT_TRUE (solo_sets (*charlie).empty());
        EXPECT_EQ (alpha->handler().track().solo, 1);
        EXPECT_EQ (bravo->handler().track().solo, 1);

        // The editor re-reads the tracks; a Ctrl+Shift double-click then
        // leaves every track of the process unsoloed, Charlie's too.
        strip.view.pump (700ms);
        strip.run ("keydown ctrl+shift click --repeat 2 --delay 60 1 keyup ctrl+shift", 300ms);
        for (auto* p : { alpha.get(), bravo.get(), charlie.get() })
            EXPECT_EQ (p->handler().track().solo, 0);
        EXPECT_EQ (solo_sets (*charlie), (std::vector<int> { 0 }));
        strip.view.close();
    }
}
} // namespace host_test

// The editor under a host's open/close rhythm while audio never stops: the
// console host opens and closes the views of two instances a hundred times,
// resizing between the limits and switching modules and instances with the
// real pointer in between.
#include "tests/support/host_test_support.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace host_test
{
namespace
{
using namespace std::chrono_literals;

void click (Plug_View_Host& view, double x, double y)
{
    const auto command = "xdotool mousemove --window " + std::to_string (view.x_window()) + " " + std::to_string ((int) std::lround (x))
                       + " " + std::to_string ((int) std::lround (y)) + " click 1 > /dev/null 2>&1";
    std::system (command.c_str());
    view.pump (15ms);
}
} // namespace

TEST (HostEditorStress, AHundredOpenAndCloseCyclesWithResizesAndSwitchesWhileAudioRuns)
{
    if (! have_xdotool())
        GTEST_SKIP() << "needs an X display and xdotool";
    std::unique_ptr<Loaded_Plugin> plugins[] { make_plugin(), make_plugin() };
    constexpr int block = 256;
    std::string error;
    for (auto& p : plugins)
    {
        ASSERT_NE (p, nullptr);
        ASSERT_TRUE (p->prepare (48000.0, block, &error)) << error;
    }

    Audio_Runner audio ({ plugins[0].get(), plugins[1].get() }, block);

    const int widths[] { 659, 2199, 1099, 879, 1500, 700 };
    // ThreadSanitizer paints some fifteen times slower: its tree runs fewer
    // rounds (it looks for races, which a few rounds show as well as many).
    const int rounds = [] {
        const char* r = std::getenv ("SOLVANE_STRESS_ROUNDS");
        return r != nullptr && std::atoi (r) > 0 ? std::atoi (r) : 100;
    }();
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        Plug_View_Host view (*plugins[round % 2]);
        ASSERT_TRUE (view.open (&error)) << error;
        view.pump (20ms);
        const auto size = view.request_resize ({ widths[round % 6], 2017 }, &error);
        ASSERT_TRUE (size) << error;
        EXPECT_GE (size->width, 659);
        EXPECT_LE (size->width, 2199);
        view.pump (20ms);

        const double s = size->width / 2199.0;
        const double W = 2199.0 * s, H = 1957.5 * s;
        // A module tab: shows that module (or switches the shown one).
        const int slot = round % 4;
        click (view, 0.4616189 * W + (slot * 304.9334 + 69.1) * s, 0.0594636 * H + 26.5 * s);
        // The strip's first button: shows its instance.
        click (view, (69.4 + 12.0) * s, (1478.5 + 29.35) * s);
        view.close();
    }

    audio.stop();
    EXPECT_GT (audio.blocks(), 100);
    EXPECT_TRUE (audio.all_finite());
    for (auto& p : plugins)
        p->release();
}
} // namespace host_test

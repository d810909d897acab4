// A window the host sizes off the editor's proportions, as Ardour does when
// its plug-in window's frame is dragged (onSize without checkSizeConstraint):
// the whole editor stays visible, hint strip and resize grip included, the
// spare band is the canvas's white, and the host is asked for the nearest
// size of the editor's own proportions.
#include "tests/support/desktop_test_support.h"
#include "tests/support/png_writer.h"

#include <cmath>

namespace vst3_host
{
inline void PrintTo (const View_Size& size, std::ostream* os) { *os << to_string (size); }
}

namespace host_test
{
namespace
{
using namespace std::chrono_literals;
using Image = Plug_View_Host::Window_Image;

// The canvas with the hint strip: 2199 x 2017.5 design units.
constexpr double canvas_width = 2199.0, canvas_height = 2017.5;
// The grip JUCE draws in the window's bottom right corner.
constexpr int grip = 20;

void save_png (const Image& image, const std::string& name)
{
    EXPECT_TRUE (png_writer::write (std::string (SOLVANE_HOST_TEST_OUTPUT_DIR) + "/" + name + ".png", image.width, image.height, image.pixels));
}

bool alike (uint32_t a, uint32_t b)
{
    for (int shift : { 0, 8, 16 })
        if (std::abs ((int) ((a >> shift) & 0xff) - (int) ((b >> shift) & 0xff)) > 3)
            return false;
    return true;
}

bool dark (uint32_t c)
{
    return ((c >> 16) & 0xff) + ((c >> 8) & 0xff) + (c & 0xff) < 3 * 160;
}

int dark_pixels (const Image& image, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = std::max (0, y0); y < std::min (image.height, y1); ++y)
        for (int x = std::max (0, x0); x < std::min (image.width, x1); ++x)
            n += dark (image.at (x, y)) ? 1 : 0;
    return n;
}

// The largest canvas that fits w x h, as whole pixels.
View_Size fitted (View_Size window)
{
    const double s = std::min (window.width / canvas_width, window.height / canvas_height);
    return { (int32) (canvas_width * s + 0.001), (int32) (canvas_height * s + 0.001) };
}

::testing::AssertionResult near (View_Size a, View_Size b)
{
    if (std::abs (a.width - b.width) <= 1 && std::abs (a.height - b.height) <= 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << to_string (a) << " is not " << to_string (b);
}

// Rests the real pointer on the input knob, so that the hint strip shows
// its text, and lets fades and balloons settle.
void hover_input (Plug_View_Host& view, View_Size canvas)
{
    const double s = canvas.width / canvas_width;
    const int x = (int) ((0.921919048 * canvas_width + 39.5) * s), y = (int) ((0.157905489 * 1957.5 + 39.5) * s);
    EXPECT_TRUE (pointer_to (view, { x, y }));
    view.pump (1500ms);
}

struct Off_Size
{
    const char* name;
    View_Size window;
};

const Off_Size off_sizes[] = {
    { "Ardour's frame grown by 200 x 160", { 1079, 967 } },
    { "wider than the proportions", { 1400, 807 } },
    { "taller than the proportions", { 879, 1200 } },
};

// A host that refuses to resize keeps its size: the editor scales so both
// sides fit, and shows the same as in a window of its own proportions.
TEST (HostViewFit, RefusingHostShowsTheWholeEditor)
{
    ASSERT_TRUE (have_xdotool()) << "needs an X display and xdotool";
    for (const auto& c : off_sizes)
    {
        SCOPED_TRACE (c.name);
        const auto tag = std::to_string (c.window.width) + "x" + std::to_string (c.window.height);
        Open_Editor opened;
        ASSERT_TRUE (opened.open());
        auto& view = *opened.view;
        std::string error;

        view.follow_resize_requests (false);
        const int asked_before = view.resize_requests();
        ASSERT_TRUE (view.force_resize (c.window, &error)) << error;
        view.pump (300ms);
        EXPECT_GT (view.resize_requests(), asked_before) << "the plug-in did not ask for its own proportions";
        // Its canvas at the scale it draws with, to the pixel: the size it
        // asked for.
        const auto& asked = view.requested_sizes();
        const auto canvas = asked.size() > (size_t) asked_before ? asked[(size_t) asked_before] : fitted (c.window);
        EXPECT_TRUE (near (canvas, fitted (c.window)));
        EXPECT_EQ (view.window_size(), c.window);
        EXPECT_EQ (view.view_size(), c.window) << "the editor must fill the window the host keeps";
        hover_input (view, canvas);
        const auto banded = view.capture();
        ASSERT_TRUE (banded);
        save_png (*banded, "fit_refused_" + tag);

        // The grip in the window's corner, the band beside or below the
        // canvas white.
        EXPECT_GT (dark_pixels (*banded, c.window.width - grip, c.window.height - grip, c.window.width, c.window.height), 10)
            << "no resize grip in the window's corner";
        int band_dark = 0;
        for (int y = 0; y < banded->height; ++y)
            for (int x = 0; x < banded->width; ++x)
            {
                const bool band = x >= canvas.width + 1 || y >= canvas.height + 1;
                const bool in_grip = x >= banded->width - grip && y >= banded->height - grip;
                band_dark += band && ! in_grip && banded->at (x, y) != 0xffffff ? 1 : 0;
            }
        EXPECT_EQ (band_dark, 0) << "the spare band is not the canvas's white";

        // The hint strip, shown for the hovered knob, lies inside: its text
        // is in the strip's rows, 1915.9 to 2017.5 design units.
        const double s = canvas.width / canvas_width;
        EXPECT_GT (dark_pixels (*banded, 0, (int) (1915.9 * s), canvas.width, canvas.height), 20) << "no hint text";

        // The same scale in a window of the editor's own proportions shows
        // the same canvas: nothing was cut or moved.
        view.follow_resize_requests (true);
        const auto set = view.request_resize (canvas, &error);
        ASSERT_TRUE (set) << error;
        EXPECT_EQ (*set, canvas);
        hover_input (view, canvas);
        const auto own = view.capture();
        ASSERT_TRUE (own);
        save_png (*own, "fit_own_proportions_" + tag);
        int differing = 0;
        for (int y = 0; y < std::min (own->height, banded->height); ++y)
            for (int x = 0; x < std::min (own->width, banded->width); ++x)
            {
                const bool own_grip = x >= own->width - grip && y >= own->height - grip;
                differing += ! own_grip && ! alike (own->at (x, y), banded->at (x, y)) ? 1 : 0;
            }
        EXPECT_EQ (differing, 0) << "the editor in " << tag << " differs from the same scale at its own proportions";
        view.close();
    }
}

// A host that follows the plug-in's request ends at the nearest size of the
// editor's proportions inside the one it gave.
TEST (HostViewFit, FollowingHostGetsTheEditorsProportions)
{
    ASSERT_TRUE (have_xdotool()) << "needs an X display and xdotool";
    for (const auto& c : off_sizes)
    {
        SCOPED_TRACE (c.name);
        Open_Editor opened;
        ASSERT_TRUE (opened.open());
        auto& view = *opened.view;
        std::string error;
        ASSERT_TRUE (view.force_resize (c.window, &error)) << error;
        view.pump (300ms);
        const auto canvas = fitted (c.window);
        EXPECT_TRUE (near (view.window_size(), canvas));
        EXPECT_EQ (view.view_size(), view.window_size());
        EXPECT_LE (view.window_size().width, c.window.width);
        EXPECT_LE (view.window_size().height, c.window.height);
        EXPECT_TRUE (view.pump_until ([&] { return view.embedded_size() == view.window_size(); }, 3s));
        const auto image = view.capture();
        ASSERT_TRUE (image);
        save_png (*image, "fit_followed_" + std::to_string (c.window.width) + "x" + std::to_string (c.window.height));
        EXPECT_GT (dark_pixels (*image, image->width - grip, image->height - grip, image->width, image->height), 10);
        view.close();
    }
}

// Switching the hint strip off changes the editor's height; a host that
// refuses the new size keeps its window, and the editor still fills it.
TEST (HostViewFit, HintSwitchInARefusingHostLeavesNoUnpaintedBand)
{
    ASSERT_TRUE (have_xdotool()) << "needs an X display and xdotool";
    Open_Editor opened;
    ASSERT_TRUE (opened.open());
    auto& view = *opened.view;
    view.follow_resize_requests (false);
    const auto size = view.window_size();
    const double s = size.width / canvas_width;
    const auto click_hint = [&] {
        const int x = (int) ((0.9039882 * canvas_width + 65.7) * s), y = (int) ((0.8749596 * 1957.5 + 9.55) * s);
        EXPECT_TRUE (xdotool ("mousemove --window " + std::to_string (view.x_window()) + " " + std::to_string (x) + " "
                              + std::to_string (y) + " click 1"));
        view.pump (500ms);
    };
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "hint strip off" : "hint strip on again");
        const int asked_before = view.resize_requests();
        click_hint();
        EXPECT_GT (view.resize_requests(), asked_before) << "the hint switch changed no size";
        EXPECT_EQ (view.window_size(), size);
        EXPECT_EQ (view.view_size(), size);
        const auto image = view.capture();
        ASSERT_TRUE (image);
        save_png (*image, std::string ("fit_hint_") + (round == 0 ? "off" : "on") + "_refused");
        // JUCE's host window is black where no editor covers it: rows of
        // nothing but black at the bottom.
        int black_rows = 0;
        for (int y = image->height - 40; y < image->height; ++y)
        {
            int black = 0;
            for (int x = 0; x < image->width - grip; ++x)
                black += image->at (x, y) == 0 ? 1 : 0;
            black_rows += black == image->width - grip ? 1 : 0;
        }
        EXPECT_EQ (black_rows, 0) << "part of the host's window is left unpainted";
    }
    view.close();
}

// The editor's own corner, dragged with the real pointer, still resizes it
// at its proportions, and the host's window follows.
TEST (HostViewFit, CornerDragKeepsWorking)
{
    ASSERT_TRUE (have_xdotool()) << "needs an X display and xdotool";
    Open_Editor opened;
    ASSERT_TRUE (opened.open());
    auto& view = *opened.view;
    const auto before = view.window_size();
    ASSERT_TRUE (pointer_to (view, { before.width - 5, before.height - 5 }));
    view.pump (200ms);
    ASSERT_TRUE (drag_by (view, 20, 20, 10, 100ms, 50ms));
    view.pump (500ms);
    const auto after = view.window_size();
    EXPECT_GT (after.width, before.width + 100);
    EXPECT_TRUE (near (after, fitted (after))) << "not the editor's proportions";
    EXPECT_EQ (view.view_size(), after);
    view.close();
}
} // namespace
} // namespace host_test

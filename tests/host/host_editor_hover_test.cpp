// Hover feedback (balloons, hint, the panel hovering selects) with the real
// pointer: two editors of one process side by side, each following the
// pointer over it alone; and balloons and hint going when the pointer leaves
// a window, or the window leaves the pointer.
#include "tests/support/desktop_test_support.h"

namespace host_test
{
namespace
{
using namespace std::chrono_literals;

using Image = Plug_View_Host::Window_Image;

// A rectangle of the editor in design units.
struct Design_Rect
{
    double x, y, w, h;
};

// The share of dark pixels in a rectangle of the window.
double dark_share (const Image& image, const Design_Rect& r, double s)
{
    const int x0 = std::max (0, (int) (r.x * s)), y0 = std::max (0, (int) (r.y * s));
    const int x1 = std::min (image.width, (int) ((r.x + r.w) * s)), y1 = std::min (image.height, (int) ((r.y + r.h) * s));
    int dark = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const auto c = image.at (x, y);
            dark += ((c >> 16) & 0xff) + ((c >> 8) & 0xff) + (c & 0xff) < 3 * 100 ? 1 : 0;
            ++all;
        }
    return all > 0 ? (double) dark / all : 0.0;
}

const Editor_Point input_knob { "input", 2067, 350 };
// The middle of the input knob's balloon (a black ellipse) and the hint
// strip along the bottom, where the hint's text is the only thing drawn.
const Design_Rect input_balloon { 1710, 445, 270, 75 };
const Design_Rect hint_strip { 48, 1920, 1853, 95 };

// What a window shows of hover feedback.
struct Hover
{
    bool balloon = false;
    bool hint = false;
};

Hover hover_of (const Image& image, double s)
{
    return { dark_share (image, input_balloon, s) > 0.5, dark_share (image, hint_strip, s) > 0.0 };
}

// Whether two looks at a window are alike outside the hint strip (whose
// text fades out as the pointer leaves).
bool alike_but_hint (const Image& a, const Image& b, double s)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    const int hint_top = (int) (hint_strip.y * s) - 1;
    for (int y = 0; y < std::min (a.height, hint_top); ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.at (x, y) != b.at (x, y))
                return false;
    return true;
}

// Runs the editors until their windows hold still (fades over): three looks
// in a row alike.
std::vector<Image> settled (std::vector<Plug_View_Host*> views)
{
    views.front()->pump (400ms);
    std::vector<Image> last;
    int same = 0;
    for (int round = 0; round < 40; ++round)
    {
        views.front()->pump (100ms);
        std::vector<Image> now;
        for (auto* v : views)
            if (auto image = v->capture())
                now.push_back (std::move (*image));
        if (now.size() != views.size())
            return {};
        bool alike = last.size() == now.size();
        for (size_t i = 0; alike && i < now.size(); ++i)
            alike = now[i].pixels == last[i].pixels;
        same = alike ? same + 1 : 0;
        last = std::move (now);
        if (same == 2)
            break;
    }
    return last;
}

// The two instances of the issue, each with its editor in a window of its
// own, side by side on the screen.
struct Two_Editors
{
    std::unique_ptr<Loaded_Plugin> plugins[2];
    std::unique_ptr<Plug_View_Host> views[2];
    const char* names[2] = { "Vocal Lead", "Bass DI" };

    ::testing::AssertionResult open()
    {
        for (int i = 0; i < 2; ++i)
        {
            Loaded_Plugin::Options options;
            options.presonus_track = Fake_Track { names[i], i == 0 ? 0x336699 : 0x993366, 0, 0, i + 1 };
            plugins[i] = make_plugin (options);
            if (plugins[i] == nullptr)
                return ::testing::AssertionFailure() << "no plug-in";
            views[i] = std::make_unique<Plug_View_Host> (*plugins[i]);
            std::string error;
            if (! views[i]->open (&error))
                return ::testing::AssertionFailure() << error;
            if (! views[i]->move_window (100 + i * 1000, 100))
                return ::testing::AssertionFailure() << "cannot place window " << i;
        }
        views[0]->pump (600ms);
        return ::testing::AssertionSuccess();
    }

    std::vector<Image> look() { return settled ({ views[0].get(), views[1].get() }); }
    double scale() const { return editor_scale (*views[0]); }
};

void click_background (Plug_View_Host& view)
{
    // Plain white below the panels, left of the strip: no control, no hint.
    pointer_to (view, Editor_Point { "background", 20, 1150 });
    view.pump (150ms);
    xdotool ("click 1");
    view.pump (200ms);
}
} // namespace

// After a click in one editor, the pointer over the other's input knob
// shows the balloon and hint in that other one alone; a drag there edits
// its own instance. Both orders, the pointer coming straight from the
// clicked window and from outside both.
TEST (HostEditorHover, EachEditorShowsTheHoverOfThePointerOverItWhicheverWasClicked)
{
    if (! have_xdotool())
        GTEST_SKIP() << "needs an X display and xdotool";
    Two_Editors two;
    ASSERT_TRUE (two.open());
    const double s = two.scale();

    for (const int clicked : { 1, 0 })
        for (const bool via_outside : { false, true })
        {
            const int hovered = 1 - clicked;
            SCOPED_TRACE (std::string ("clicked in ") + two.names[clicked] + ", hovering " + two.names[hovered]
                          + (via_outside ? ", coming from outside both" : ", coming straight from it"));
            auto& view = *two.views[hovered];
            click_background (*two.views[clicked]);
            if (via_outside)
            {
                xdotool ("mousemove 2400 1500");
                two.views[0]->pump (200ms);
            }
            const auto before = two.look();
            ASSERT_EQ (before.size(), 2u);

            pointer_to (view, input_knob);
            const auto after = two.look();
            ASSERT_EQ (after.size(), 2u);
            const auto shown = hover_of (after[(size_t) hovered], s);
            EXPECT_TRUE (shown.balloon) << "no balloon in the editor under the pointer";
            EXPECT_TRUE (shown.hint) << "no hint in the editor under the pointer";
            const auto other = hover_of (after[(size_t) clicked], s);
            EXPECT_FALSE (other.balloon) << "a balloon in the other editor";
            EXPECT_FALSE (other.hint) << "a hint in the other editor";
            const bool other_unchanged = alike_but_hint (after[(size_t) clicked], before[(size_t) clicked], s);
            EXPECT_TRUE (other_unchanged) << "the other editor changed";
            if (! shown.balloon || ! shown.hint || other.balloon || other.hint || ! other_unchanged)
            {
                save_ppm (after[(size_t) hovered], "two_editors_hovered");
                save_ppm (after[(size_t) clicked], "two_editors_other");
            }

            // A drag from there edits the instance under the pointer.
            const auto id = param (*two.plugins[0], "input").id;
            const double values[2] = { two.plugins[0]->normalized_value (id), two.plugins[1]->normalized_value (id) };
            drag_by (view, 0, -8, 3);
            view.pump (200ms);
            EXPECT_GT (two.plugins[hovered]->normalized_value (id), values[hovered]);
            EXPECT_EQ (two.plugins[clicked]->normalized_value (id), values[clicked]);
        }
}

// Hovering a shrunk panel shows its module in the editor under the pointer,
// not in the one clicked last.
TEST (HostEditorHover, HoveringAShrunkPanelSelectsItsModuleInTheEditorUnderThePointer)
{
    if (! have_xdotool())
        GTEST_SKIP() << "needs an X display and xdotool";
    Two_Editors two;
    ASSERT_TRUE (two.open());
    const double s = two.scale();
    // The first equaliser's thumbnail, and the framed tab row above.
    const Editor_Point eq1_thumbnail { "EQ1 thumbnail", 784, 1296 };
    const Design_Rect tabs { 920, 40, 1246, 200 };

    for (const int clicked : { 1, 0 })
    {
        const int hovered = 1 - clicked;
        SCOPED_TRACE (std::string ("clicked in ") + two.names[clicked]);
        click_background (*two.views[clicked]);
        const auto before = two.look();
        ASSERT_EQ (before.size(), 2u);
        pointer_to (*two.views[hovered], eq1_thumbnail);
        two.views[0]->pump (1500ms);
        const auto after = two.look();
        ASSERT_EQ (after.size(), 2u);
        EXPECT_NE (dark_share (after[(size_t) hovered], tabs, s), dark_share (before[(size_t) hovered], tabs, s))
            << "the hovered editor shows the same module";
        EXPECT_TRUE (alike_but_hint (after[(size_t) clicked], before[(size_t) clicked], s)) << "the other editor changed";
        // Back to the compressor in the hovered one, for the next round.
        pointer_to (*two.views[hovered], Editor_Point { "compressor", 600, 500 });
        two.views[0]->pump (1500ms);
    }
}

// A balloon and hint shown by the pointer resting on a control go when the
// pointer leaves the window straight from the control, to each side.
TEST (HostEditorHover, LeavingTheWindowFromAControlHidesItsBalloonAndFadesTheHint)
{
    if (! have_xdotool())
        GTEST_SKIP() << "needs an X display and xdotool";
    Open_Editor opened;
    ASSERT_TRUE (opened.open (400ms, std::pair (400, 300)));
    auto& view = *opened.view;
    const double s = editor_scale (view);
    const auto size = view.view_size();
    ASSERT_TRUE (size);
    const auto knob = in_pixels (input_knob, s);
    const std::pair<const char*, std::pair<int, int>> exits[] = {
        { "right", { size->width + 60, knob.second } },
        { "left", { -60, knob.second } },
        { "top", { knob.first, -60 } },
        { "bottom", { knob.first, size->height + 60 } },
    };
    for (const auto& [side, outside] : exits)
    {
        SCOPED_TRACE (std::string ("leaving to the ") + side);
        pointer_to (view, input_knob);
        auto image = settled ({ &view });
        ASSERT_EQ (image.size(), 1u);
        const auto resting = hover_of (image.front(), s);
        ASSERT_TRUE (resting.balloon && resting.hint) << "resting on the knob shows no balloon and hint";

        // One move, from the knob to beyond the window's edge.
        pointer_to (view, outside);
        image = settled ({ &view });
        ASSERT_EQ (image.size(), 1u);
        const auto left = hover_of (image.front(), s);
        EXPECT_FALSE (left.balloon) << "the balloon stayed";
        EXPECT_FALSE (left.hint) << "the hint stayed";
        if (left.balloon || left.hint)
            save_ppm (image.front(), std::string ("left_window_") + side);
    }
    view.close();
}

// An editor that opens under the resting pointer shows the control's
// balloon; moving the window away from the pointer takes it away.
TEST (HostEditorHover, MovingTheWindowFromUnderThePointerHidesItsBalloonAndFadesTheHint)
{
    if (! have_xdotool())
        GTEST_SKIP() << "needs an X display and xdotool";
    auto plugin = make_plugin();
    ASSERT_NE (plugin, nullptr);
    {
        // Where the knob will be: the window opens at the screen's origin.
        Plug_View_Host probe (*plugin);
        std::string error;
        ASSERT_TRUE (probe.open (&error)) << error;
        const auto p = in_pixels (input_knob, editor_scale (probe));
        probe.close();
        xdotool ("mousemove " + std::to_string (p.first) + " " + std::to_string (p.second));
    }
    Plug_View_Host view (*plugin);
    std::string error;
    ASSERT_TRUE (view.open (&error)) << error;
    const double s = editor_scale (view);
    auto image = settled ({ &view });
    ASSERT_EQ (image.size(), 1u);
    const auto opened = hover_of (image.front(), s);
    EXPECT_TRUE (opened.balloon && opened.hint) << "the editor opened under the pointer shows no balloon and hint";

    ASSERT_TRUE (view.move_window (1200, 700));
    image = settled ({ &view });
    ASSERT_EQ (image.size(), 1u);
    const auto moved = hover_of (image.front(), s);
    EXPECT_FALSE (moved.balloon) << "the balloon stayed";
    EXPECT_FALSE (moved.hint) << "the hint stayed";
    if (moved.balloon || moved.hint)
        save_ppm (image.front(), "moved_from_under_pointer");
    view.close();
}

} // namespace host_test

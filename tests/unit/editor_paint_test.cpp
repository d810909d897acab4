/*
 * Renders the editor to an image and checks selected pixels instead of whole pictures: outlines,
 * veil, label colours, bar heights and letter sizes. Tests set parameters or levels first and then
 * call snapshot() or render(), which draws that state. Most regions come from the editor's own
 * layout, so they follow the scale it was opened with. Ink means pixels darker than a threshold on
 * a 0 to 255 brightness scale, and darkest() reports on the same scale, with 0 for black and 255
 * for white.
 */
#include "tests/support/editor_test_support.h"

using namespace editor_test;

namespace
{
using Paint = Editor_Fixture;

// The height of the ink inside a region, in pixels (0 without ink).
int ink_height (const juce::Image& image, juce::Rectangle<int> r, int threshold = 128)
{
    // -1 marks that no ink has been found yet; 0 would not do, as it is a valid row.
    int top = -1, bottom = -1;
    // The region is clipped to the image so that the loops read existing pixels only.
    r = r.getIntersection (image.getBounds());
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() * 255.0f < (float) threshold)
            {
                // Rows are visited from top to bottom, so the first hit fixes the top and later
                // hits keep moving the bottom.
                if (top < 0)
                    top = y;
                bottom = y;
            }
    // Both rows count: ink from row 10 to row 19 gives 10. Gaps between them are included.
    return top < 0 ? 0 : bottom - top + 1;
}

// The extent of the ink in `image` that `without` lacks, inside a region:
// a bar's height, whatever else crosses the region in both.
int added_ink_height (const juce::Image& image, const juce::Image& without, juce::Rectangle<int> r, int threshold = 128)
{
    // A pixel counts when it is dark here and light in the other image, so lines drawn in both
    // drop out. Both images must have the same size, as the region is clipped to the first one.
    int top = -1, bottom = -1;
    r = r.getIntersection (image.getBounds());
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() * 255.0f < (float) threshold
                && without.getPixelAt (x, y).getPerceivedBrightness() * 255.0f >= (float) threshold)
            {
                if (top < 0)
                    top = y;
                bottom = y;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

// Turns design units into pixels: at a scale of 0.5, a y of 1250 becomes 625.
juce::Rectangle<int> pixels (juce::Rectangle<float> design, float s)
{
    return (design * s).toNearestInt();
}
} // namespace

TEST_F (Paint, SnapshotsAtEveryScaleShowTheCanvas)
{
    for (float scale : { 0.4f, 0.5f, 1.0f })
    {
        open (1, scale);
        auto image = snapshot ("editor_default_" + juce::String (scale, 1));
        EXPECT_EQ (image.getWidth(), Canvas::window_width (scale));
        // The tab frame, the toggle box and the input knob are outlined in black.
        EXPECT_EQ (darkest (image, editor->module_tab_area.float_bounds.toNearestInt().removeFromTop (juce::jmax (2, (int) (4 * scale)))), 0);
        // The strip is 4 pixels wide at full scale. At 0.4 that would be cut to 1 pixel, so at
        // least 2 are kept to be sure of meeting the outline.
        EXPECT_EQ (darkest (image, editor->toggle_box_bounds.toNearestInt().removeFromLeft (juce::jmax (2, (int) (4 * scale)))), 0);
        // Closes this editor before the next scale opens another. The framework calls TearDown
        // again after the test, so it has to bear a second run.
        TearDown();
    }
}

TEST_F (Paint, TheChainSwitchedOffVeilsTheUpperAreaAndHidesTheMeters)
{
    open (1, 0.5f);
    const float s = 0.5f;
    // A patch of plain background inside the veiled area, left of the panels.
    const auto patch = pixels ({ 10.0f, 1250.0f, 30.0f, 30.0f }, s);
    auto on = snapshot ("chain_on");
    EXPECT_EQ (on.getPixelAt (patch.getCentreX(), patch.getCentreY()), juce::Colours::white);

    set_plain (0, "bypass", 0.0f);
    auto off = snapshot ("chain_off");
    const auto veil = off.getPixelAt (patch.getCentreX(), patch.getCentreY());
    EXPECT_LT (veil.getBrightness(), 1.0f) << "the veil is drawn over the upper area";
    // Below the veil's edge (design y 1438.4 + 14) the background stays white.
    const int below = juce::roundToInt ((1438.4f + 14.0f + 6.0f) * s);
    EXPECT_EQ (off.getPixelAt (patch.getCentreX(), below), juce::Colours::white);
    EXPECT_EQ (off.getPixelAt (patch.getCentreX(), juce::roundToInt ((1438.4f + 14.0f - 4.0f) * s)), veil);
    // The switch now covers the whole veiled area.
    EXPECT_GT (editor->bypass_all_button.getWidth(), juce::roundToInt (2100 * s));
}

TEST_F (Paint, OversamplingLabelIsBlackWhenOnAndGreyWhenOff)
{
    open (1, 1.0f);
    const auto box = editor->hq_label_bounds.toNearestInt();
    auto off = snapshot ("hq_off");
    // The darkest pixel stands for the text colour, as the softened edges of the letters are
    // lighter than their core.
    const int grey = darkest (off, box);
    EXPECT_GT (grey, 60) << "grey text";
    EXPECT_LT (grey, 200);
    set_plain (0, "oversampling enabled", 1.0f);
    auto on = snapshot ("hq_on");
    EXPECT_LT (darkest (on, box), 30) << "black text";
}

TEST_F (Paint, MeterBarsReachTheZeroAndMinusSixtyHeights)
{
    open (1, 1.0f);
    auto& pi = processors[0]->processor_info;
    const auto [y0, y60] = get_meter_bounds_y (1.0f);
    const auto& m = editor->master_meter;
    // The two output bars sit 0.2 w + bar width in from the edges.
    const int inner_x = juce::roundToInt (m.bounds.getX() + 0.2f * m.bounds.getWidth() + m.bar_width) + 1;
    const juce::Rectangle<int> column (inner_x - 1, 0, 2, editor->getHeight());

    // Ten spare rows at either end let a bar that overshoots its range show up as too tall.
    const auto region = column.withTop ((int) y0 - 10).withBottom ((int) y60 + 10);
    // -100 dB lies below the scale's lower end of -60, so this image has no bar and serves as the
    // background to compare with.
    pi.output_level_db.set (-100.0f, -100.0f);
    auto none = snapshot ("meter_silent");

    pi.output_level_db.set (0.0f, 0.0f);
    auto full = snapshot ("meter_0db");
    EXPECT_NEAR (added_ink_height (full, none, region), y60 - y0, 2.0f);

    pi.output_level_db.set (-30.0f, -30.0f);
    auto half = snapshot ("meter_-30db");
    // The scale is linear in dB: -30 is halfway between -60 and 0, so the bar has half the full
    // height.
    EXPECT_NEAR (added_ink_height (half, none, region), (y60 - y0) / 2.0f, 2.0f);
}

TEST_F (Paint, BalanceLettersGrowTowardTheSideItLeansTo)
{
    open (1, 1.0f);
    const auto& b = editor->lr_balance_slider.bounds;
    // Each half leaves out 6 pixels at the outer side, 2 at the middle and 5 at top and bottom,
    // which keeps the frame out of the measurement. Both regions are equally wide, so the letter
    // heights can be compared.
    const auto left = juce::Rectangle<float> (b.getX() + 6.0f, b.getY() + 5.0f, b.getWidth() / 2.0f - 8.0f, b.getHeight() - 10.0f).toNearestInt();
    const auto right = juce::Rectangle<float> (b.getCentreX() + 2.0f, b.getY() + 5.0f, b.getWidth() / 2.0f - 8.0f, b.getHeight() - 10.0f).toNearestInt();

    auto centred = snapshot ("balance_centre");
    const int l0 = ink_height (centred, left), r0 = ink_height (centred, right);
    EXPECT_GT (l0, 10);
    EXPECT_NEAR (l0, r0, 2);

    // -1 is the far left end of the balance, where the left letter is at its largest and the right
    // one has vanished.
    set_plain (0, "lr balance", -1.0f);
    auto hard_left = snapshot ("balance_left");
    EXPECT_GT (ink_height (hard_left, left), l0 + 5) << "\"L\" at twice its size";
    EXPECT_EQ (ink_height (hard_left, right), 0) << "no \"R\"";
}

TEST_F (Paint, HintStripFadesInTheHintOfTheControlUnderThePointer)
{
    open (1, 1.0f);
    mouse->move (editor->input_slider, Synthetic_Mouse::centre (editor->input_slider));
    EXPECT_EQ (hub().hint_text, "Set input gain. Output is auto-compensated for gain staging.");
    // The fade has to finish before the snapshot, or the text would still be too pale for the
    // darkness check.
    EXPECT_EQ (run_to_end (hub().hint_fade_task), 8);
    auto shown = snapshot ("hint_shown");
    EXPECT_LT (darkest (shown, editor->hint_strip_bounds.toNearestInt()), 30);

    registry().show_hint = false;
    auto hidden = snapshot ("hint_hidden");
    // 255 as the darkest value means that the whole strip is white, with no trace of the text.
    EXPECT_EQ (darkest (hidden, editor->hint_strip_bounds.toNearestInt()), 255);
}

TEST_F (Paint, ParticlesTrailTheOutputAndLeaveAtTheLeftEdge)
{
    open (1, 0.4f);
    auto& pi = processors[0]->processor_info;
    pi.output_level_db.set (-6.0f, -6.0f);
    // Each render moves the particles on by one step, so the loops stand in for time passing.
    for (int i = 0; i < 40; ++i)
        render();
    snapshot ("particles");
    EXPECT_FALSE (editor->particles.empty());
    // At most one a tick: the forty renders and the snapshot's own.
    EXPECT_LE (editor->particles.size(), 41u);
    // Silence stops new particles, and the 200 renders that follow give those already in flight
    // time to reach the left edge.
    pi.output_level_db.set (-100.0f, -100.0f);
    for (int i = 0; i < 200; ++i)
        render();
    EXPECT_TRUE (editor->particles.empty()) << "silence adds none and the old ones leave";
}

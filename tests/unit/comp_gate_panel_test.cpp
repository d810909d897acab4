/*
 * Exercises the compressor and gate panels through a live editor, checking layout, drawn pixels
 * and mouse edits. Tests set parameters and published levels, let the layout follow with show() or
 * relayout(), then read control bounds, render one panel onto a white image, or send synthetic
 * mouse events and read the parameters back. Layout only follows a parameter edit after the
 * processor info is marked changed and a tick has run, whereas levels are read afresh at each
 * draw. Tests that open at scale 1.0 use panel units directly as pixels; the others multiply by
 * the registry's resize scale.
 */
#include "tests/support/editor_test_support.h"

#include <atomic>
#include <thread>

#include "editor/Custom_Font.h"
#include "tests/support/test_helpers.h"

using namespace editor_test;

namespace
{
using Comp_Panel = Comp_Gate_Control_Module<Comp_Control_Module_Utility>;
using Gate_Panel = Comp_Gate_Control_Module<Gate_Control_Module_Utility>;

// Adds panel access and rendering to the editor fixture. A test has to call open_at() before
// anything else here, since the panels, hub and processors that the helpers reach belong to the
// opened editor.
class Dynamics_Panels : public Editor_Fixture
{
protected:
    // Settles the panels before the first tick, so a test starts from resting positions and not
    // from somewhere along a panel's movement.
    void open_at (float scale, int instances = 1)
    {
        open (instances, scale);
        settle_panels();
        tick();
    }

    // Shows the compressor (2) or the gate (3) and lets the panels settle.
    void show (int module)
    {
        // The callback runs while selected_module_index still holds the old module, and the index
        // is written afterwards. When the module is already selected both are skipped, but the
        // settling and the tick below still happen, so show() also serves to apply parameter edits
        // made just before it.
        if (hub().selected_module_index != module)
        {
            hub().module_change_callback (module);
            hub().selected_module_index = module;
        }
        settle_panels();
        processors[0]->processor_info.mark_changed();
        tick();
    }

    // Applies parameter edits and lets the layout follow.
    void relayout()
    {
        // The mark has to come before the tick, because it is what makes the tick lay the controls
        // out again. An edit without it can leave bounds such as threshold_y at their earlier
        // values.
        processors[0]->processor_info.mark_changed();
        tick();
    }

    // One panel drawn alone on white, as the editor's paint draws it.
    juce::Image render (Control_Module_Base& panel)
    {
        // The image is as large as the whole editor, so a control's float bounds, which are in
        // editor coordinates, can be used as pixel positions without an offset. Drawing also has
        // an effect on state: each draw of a running compressor panel advances the hold of its
        // reduction readout, so an extra render can change what a repaint-counting test sees.
        juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        // The panel's background is translucent, so what lies beneath takes part in the result.
        // White gives the brightness figures in the tests a known base.
        g.fillAll (juce::Colours::white);
        g.setFont (custom_font (10.0f));
        panel.draw (g);
        return image;
    }

public:
    // These accessors are public because the case tables use lambdas taking a Dynamics_Panels&. A
    // test body is a member of a class derived from this one, and C++ does not let it reach
    // protected members through a reference to the base.
    Comp_Panel& comp() { return editor->comp_panel; }
    Gate_Panel& gate() { return editor->gate_panel; }
    float rs() { return registry().resize_scale; }
};

int brightness (const juce::Image& image, float x, float y)
{
    // Coordinates are truncated, not rounded, so 237.9 reads column 237. The result runs from 0
    // for black to 255 for white.
    return juce::roundToInt (image.getPixelAt ((int) x, (int) y).getPerceivedBrightness() * 255.0f);
}

// Columns (x) of a row holding ink darker than `threshold`.
std::vector<int> dark_columns (const juce::Image& image, int y, int from, int to, int threshold = 128)
{
    std::vector<int> xs;
    // The columns are clipped to the image because JUCE returns transparent black for a pixel
    // outside it, which would count as ink. The row is not clipped, so the caller has to pass one
    // inside the image.
    for (int x = juce::jmax (0, from); x < juce::jmin (to, image.getWidth()); ++x)
        if (image.getPixelAt (x, y).getPerceivedBrightness() * 255.0f < (float) threshold)
            xs.push_back (x);
    return xs;
}

const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };

// A press at `p` (relative to the control), a drag by (dx, dy) in steps, a release.
void drag (Synthetic_Mouse& mouse, juce::Component& c, juce::Point<float> p, float dx, float dy, juce::ModifierKeys keys = {})
{
    mouse.move (c, p);
    mouse.down (c, p);
    // Moves in quarters of the way: with dy = -50 the pointer stands at -12.5, -25, -37.5 and -50.
    // The last step already reaches the release point, so the release adds no travel of its own.
    // The modifier keys go with the drag steps alone, not with the press or the release.
    for (int i = 1; i <= 4; ++i)
        mouse.drag (c, p + juce::Point<float> (dx, dy) * ((float) i / 4.0f), keys);
    mouse.up (c, p + juce::Point<float> (dx, dy));
}

// Whether the one letter inside a box is an "L" rather than an "R": the
// top-right quarter of an "L"'s ink box is empty.
bool looks_like_l (const juce::Image& image, juce::Rectangle<int> r)
{
    juce::Rectangle<int> ink;
    std::vector<juce::Point<int>> dots;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() < 0.5f)
                dots.push_back ({ x, y });
    // Without ink there is no box to measure, and the answer is "not an L".
    if (dots.empty())
        return false;
    ink = juce::Rectangle<int> (dots.front(), dots.front());
    // Each dot joins as a 1 by 1 square, so the box includes the last inked row and column.
    for (auto d : dots)
        ink = ink.getUnion ({ d.x, d.y, 1, 1 });
    // For ink 20 wide and 30 high this is the right 10 columns of the top 15 rows. An "R" has its
    // bowl there, while an "L" has only its stem on the left and its foot at the bottom.
    const auto corner = ink.withTrimmedLeft (ink.getWidth() / 2).withHeight (ink.getHeight() / 2);
    int in_corner = 0;
    for (auto d : dots)
        in_corner += corner.contains (d) ? 1 : 0;
    // A few stray dots from smoothed edges are tolerated: with 200 dots in all, up to 19 may fall
    // in the corner. Integer multiplication avoids a division.
    return in_corner * 10 < (int) dots.size();
}
} // namespace

//==============================================================================
TEST_F (Dynamics_Panels, SnapshotsOfTheCompressorAndTheGate)
{
    for (float scale : { 0.4f, 1.0f })
    {
        open_at (scale);
        auto& pi = processors[0]->processor_info;
        set_plain (0, "compthreshold", -24.0f);
        set_plain (0, "compratio", 4.0f);
        set_plain (0, "complr_link", 0.6f);
        set_plain (0, "compmix", 0.7f);
        set_plain (0, "compext_sc_mix", 0.4f);
        set_plain (0, "compsc_eq2enabled", 1.0f);
        set_plain (0, "compsc_eq2gain", 9.0f);
        set_plain (0, "compsc_eq1enabled", 1.0f);
        set_plain (0, "gateenabled", 1.0f);
        set_plain (0, "gatethreshold", -40.0f);
        set_plain (0, "gateratio", 3.0f);
        set_plain (0, "gatesc_eq_listen_enabled", 1.0f);
        // Levels are written straight into the processor info, with no audio running, so the
        // meters show the same figures on every run.
        pi.comp_selected_sc_band_index = 1;
        pi.comp_input_level_db.set (-6.0f, -9.0f);
        pi.comp_output_level_db.set (-12.0f, -14.0f);
        pi.comp_gain_reduction_db.set (-7.3f, -6.1f);
        pi.gate_input_level_db.set (-20.0f, -22.0f);
        pi.gate_output_level_db.set (-30.0f, -31.0f);
        pi.gate_gain_reduction_db.set (-12.0f, -10.0f);
        show (2);
        snapshot ("comp_shown_" + juce::String (scale, 1));
        show (3);
        snapshot ("gate_shown_" + juce::String (scale, 1));
        // Closes this editor so that the next scale opens on a fresh one. GoogleTest calls
        // TearDown again after the body, so it has to tolerate running twice.
        TearDown();
    }
}

//==============================================================================
// Layout

TEST_F (Dynamics_Panels, TheThresholdLineSitsOnTheMeterScaleAndTheAreasMeetAtIt)
{
    open_at (1.0f);
    const float s = rs();
    // y0 and y60 are the heights of 0 dB and -60 dB on the meter scale. The cases put the
    // threshold at exactly these two levels, so the line must land on the scale's own ends.
    const auto [y0, y60] = get_meter_bounds_y (s);
    struct Case
    {
        int module;
        float threshold_db, expected_y;
    };
    for (const Case c : { Case { 2, 0.0f, y0 }, Case { 2, -60.0f, y60 }, Case { 3, 0.0f, y0 }, Case { 3, -60.0f, y60 } })
    {
        const bool is_comp = c.module == 2;
        set_plain (0, is_comp ? "compthreshold" : "gatethreshold", c.threshold_db);
        show (c.module);
        // The two panels are different types, so one branch is cast to the shared base; otherwise
        // the conditional expression would have no common type. The members read below are not
        // reached through that base, which is why each of them picks its panel again.
        auto& panel = is_comp ? static_cast<Control_Module_Base&> (comp()) : gate();
        const float ty = is_comp ? comp().threshold_y : gate().threshold_y;
        const auto& ratio = is_comp ? comp().ratio_area.bounds : gate().ratio_area.bounds;
        const auto& threshold = is_comp ? comp().threshold_area.bounds : gate().threshold_area.bounds;
        SCOPED_TRACE (juce::String (c.module) + " at " + juce::String (c.threshold_db));
        EXPECT_NEAR (ty, c.expected_y, 1e-3f);
        // The compressor's ratio bends above the line, the gate's below.
        const auto& upper = is_comp ? ratio : threshold;
        // The two areas must tile the panel's height without gap or overlap: from 0 to the line,
        // then from the line to 1136.5 units. At a threshold of 0 dB the upper area is therefore
        // as short as it gets in these cases, and at -60 dB the lower one is.
        const auto& lower = is_comp ? threshold : ratio;
        EXPECT_FLOAT_EQ (upper.getY(), 0.0f);
        EXPECT_FLOAT_EQ (upper.getBottom(), ty);
        EXPECT_FLOAT_EQ (lower.getY(), ty);
        EXPECT_NEAR (lower.getBottom(), 1136.5f * s, 1e-3f);
        // And the line is drawn there, in black while the module is on.
        set_plain (0, "gateenabled", 1.0f);
        const auto image = render (panel);
        // The strip runs from one pixel above the line's position to a little past two scaled
        // units below it, so rounding to whole pixels cannot miss the line. At scale 1 it is 4
        // pixels high.
        EXPECT_LT (darkest (image, juce::Rectangle<float> (1000.0f * s, ty - 1.0f, 50.0f * s, 2.0f * s + 2.0f).toNearestInt()), 10);
    }
}

TEST_F (Dynamics_Panels, AttackAndReleaseBarsStandOnOneLineAndGrowWithTheirTimes)
{
    open_at (1.0f);
    struct Case
    {
        const char* id;
        float ms, x, height;
    };
    const Case cases[] {
        { "compattack", 0.1f, 379.3f, 33.5f }, { "compattack", 100.0f, 379.3f, 165.7f },
        { "comprelease", 10.0f, 477.6f, 33.5f }, { "comprelease", 2000.0f, 477.6f, 165.7f },
    };
    // The bottom edge stays at 965.1 and only the top moves. An attack of 0.1 ms gives height 33.5
    // and a top at 931.6; 100 ms gives 165.7 and a top at 799.4.
    for (const auto& c : cases)
    {
        set_plain (0, c.id, c.ms);
        relayout();
        const bool attack = juce::String (c.id) == "compattack";
        const auto& slider = attack ? comp().attack_slider : comp().release_slider;
        const auto& r = slider.bounds;
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.ms));
        EXPECT_NEAR (r.getX(), c.x, 1e-3f);
        EXPECT_NEAR (r.getWidth(), 53.5f, 1e-3f);
        EXPECT_NEAR (r.getHeight(), c.height, 1e-3f);
        EXPECT_NEAR (r.getBottom(), 965.1f, 1e-3f);
        // A slider keeps two rectangles: float bounds in editor coordinates for drawing, and
        // whole-pixel component bounds relative to its panel for the mouse. They have to agree, or
        // clicks would land beside the drawn bar. Only x is shifted by the panel's position.
        EXPECT_EQ (slider.getBounds(), r.translated (-comp().panel_bounds.getX(), 0.0f).toNearestInt());
    }
}

TEST_F (Dynamics_Panels, ShrunkPanelsKeepTheirOuterEdgeAndShrinkTowardsIt)
{
    open_at (0.5f);
    const float s = rs();
    const float m = SHRINK_SCALE_COMP_GATE_MIN;
    struct Case
    {
        int shown;
        bool comp_full;
    };
    for (const Case c : { Case { 2, true }, Case { 3, false } })
    {
        show (c.shown);
        // Only the panel that is not shown is shrunk, by the factor m. The compressor keeps its
        // right edge at 1699.5 * s, so shrinking moves its left edge to 1699.5 * s * (1 - m). The
        // gate keeps its left edge at 0, so its controls need no offset.
        const float cs = c.comp_full ? s : s * m;
        const float gs = c.comp_full ? s * m : s;
        SCOPED_TRACE (c.shown);
        EXPECT_NEAR (comp().panel_bounds.getRight(), 1699.5f * s, 1e-3f);
        EXPECT_NEAR (comp().panel_bounds.getWidth(), 1699.5f * cs, 1e-3f);
        EXPECT_NEAR (gate().panel_bounds.getX(), 0.0f, 1e-6f);
        EXPECT_NEAR (gate().panel_bounds.getHeight(), 1136.5f * gs, 1e-3f);
        // A control keeps its place relative to the panel's corner.
        const float cx0 = comp().panel_bounds.getX();
        EXPECT_NEAR (comp().output_slider.bounds.getX(), cx0 + 918.9f * cs, 1e-3f);
        EXPECT_NEAR (comp().final_output_slider.bounds.getRight(), cx0 + (1561.9f + 98.5f) * cs, 1e-3f);
        EXPECT_NEAR (gate().output_slider.bounds.getX(), 918.9f * gs, 1e-3f);
        EXPECT_NEAR (gate().bypass_button.bounds.getBottom(), 1111.1f * gs, 1e-3f);
        // Component bounds are the same rectangles relative to the panel.
        EXPECT_EQ (comp().output_slider.getBounds(), comp().output_slider.bounds.translated (-cx0, 0.0f).toNearestInt());
        EXPECT_EQ (comp().sc_eq_xy_pad.getBounds(), comp().sc_eq_xy_pad.bounds.translated (-cx0, 0.0f).toNearestInt());
    }
    // The selectors lie where the panels rest when shrunk.
    EXPECT_NEAR (comp().module_selector.float_bounds.getX(), 1699.5f * s * 0.58f, 1e-3f);
    EXPECT_NEAR (comp().module_selector.float_bounds.getRight(), 1699.5f * s, 1e-3f);
    EXPECT_NEAR (gate().module_selector.float_bounds.getX(), 0.0f, 1e-6f);
}

//==============================================================================
// Drawing

TEST_F (Dynamics_Panels, RatioOneDrawsTheCurvesOnTheFortyFiveDegreeLine)
{
    open_at (1.0f);
    set_plain (0, "gateenabled", 1.0f);
    set_plain (0, "compthreshold", -30.0f);
    set_plain (0, "gatethreshold", -30.0f);
    struct Case
    {
        // The last field tells whether ink is expected where a 4:1 curve would cross the probed
        // row. The 45-degree place is expected to be inked at both ratios.
        int module;
        float ratio;
        bool ratio_four_place_inked;
    };
    // Compressor: 100 px above the line the 45-degree line is at K + 100,
    // a 4:1 line at K + 400. Gate: 150 px below it at K - 150 and K - 37.5.
    for (const Case c : { Case { 2, 1.0f, false }, Case { 2, 4.0f, true }, Case { 3, 1.0f, false }, Case { 3, 4.0f, true } })
    {
        const bool is_comp = c.module == 2;
        set_plain (0, is_comp ? "compratio" : "gateratio", c.ratio);
        show (c.module);
        auto& panel = is_comp ? static_cast<Control_Module_Base&> (comp()) : gate();
        const float ty = is_comp ? comp().threshold_y : gate().threshold_y;
        // The knee, where the curve meets the threshold line, lies 237.1 units right of the
        // panel's left edge.
        const float kx = panel.panel_bounds.getX() + 237.1f;
        const auto image = render (panel);
        const int row = juce::roundToInt (is_comp ? ty - 100.0f : ty + 150.0f);
        const float diagonal = is_comp ? kx + 100.0f : kx - 150.0f;
        const float four = is_comp ? kx + 400.0f : kx - 37.5f;
        SCOPED_TRACE (juce::String (c.module) + " ratio " + juce::String (c.ratio));
        // Each probe is 8 pixels wide around the computed crossing, which absorbs truncation and
        // the width of the stroke. The two places are 300 pixels apart for the compressor and
        // 112.5 for the gate, so one probe cannot catch the other's line.
        EXPECT_LT (darkest (image, { (int) diagonal - 4, row, 8, 1 }), 60);
        EXPECT_EQ (darkest (image, { (int) four - 4, row, 8, 1 }) < 60, c.ratio_four_place_inked);
        if (! is_comp)
        {
            // Never above the threshold: just above the line, left of the
            // knee, there is nothing.
            EXPECT_GT (darkest (image, { (int) panel.panel_bounds.getX() + 6, juce::roundToInt (ty) - 3, (int) 225, 1 }), 200);
        }
    }
    // The steepest gate ratio tried here gets the same check. The probe covers columns 6 to 230,
    // which ends short of the knee at 237.1, and it can use absolute columns because the gate's
    // panel starts at x = 0.
    set_plain (0, "gateratio", 20.0f);
    const auto image = render (gate());
    EXPECT_GT (darkest (image, { 6, juce::roundToInt (gate().threshold_y) - 3, 225, 1 }), 200);
}

TEST_F (Dynamics_Panels, ASwitchedOffModuleDrawsFadedInkButKeepsTitleBypassAndOutlineOpaque)
{
    open_at (1.0f);
    struct Case
    {
        bool on;
        int outline_ink, shading, bypass_and_edge;
    };
    // Expected brightness follows from the opacity. Black ink at a fifth over white gives 255 *
    // 0.8 = 204. The shading, black at 13 of 255, gives 242 at full strength and about 252 at a
    // fifth. The bypass button and the panel's edge go the other way: mid grey while the module is
    // on, full black while it is off.
    for (const Case c : { Case { true, 0, 242, 128 }, Case { false, 204, 252, 0 } })
    {
        set_plain (0, "compenabled", c.on ? 1.0f : 0.0f);
        relayout();
        const auto image = render (comp());
        const auto& knob = comp().output_slider.bounds;
        SCOPED_TRACE (c.on);
        // The middle of the knob's 4-pixel outline.
        EXPECT_NEAR (brightness (image, knob.getX() + 2.0f, knob.getCentreY()), c.outline_ink, 3);
        // An empty spot of the ratio's side: white at 204 and the shading.
        EXPECT_NEAR (brightness (image, 1200.0f, 100.0f), c.shading, 3);
        EXPECT_EQ (darkest (image, comp().title_box.toNearestInt()), 0) << "the title stays black";
        EXPECT_NEAR (darkest (image, comp().bypass_button.bounds.toNearestInt()), c.bypass_and_edge, 3);
        EXPECT_NEAR (brightness (image, comp().panel_bounds.getX() + 2.0f, 600.0f), c.bypass_and_edge, 3);
    }
}

TEST_F (Dynamics_Panels, TheTranslucentBackgroundShowsWhatLiesBeneathAndIsExactOverWhite)
{
    open_at (1.0f);
    // Computes an expected colour by filling a real one-pixel image layer by layer. The result
    // then carries the renderer's own rounding, which a formula worked out by hand could miss by a
    // step.
    auto blend = [] (std::initializer_list<juce::Colour> fills) {
        juce::Image pixel (juce::Image::RGB, 1, 1, true);
        juce::Graphics g (pixel);
        for (auto c : fills)
        {
            g.setColour (c);
            g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, 1.0f, 1.0f));
        }
        return pixel.getPixelAt (0, 0);
    };
    const auto white = juce::Colours::white;
    // An opacity of 204 out of 255 is four fifths, so black beneath comes through as grey 204. The
    // shading on top then lowers that to about 194.
    const auto panel_white = white.withAlpha ((juce::uint8) 204);
    const auto shade = juce::Colours::black.withAlpha ((juce::uint8) 13);

    // Ink drawn before the panel: under the shrunk gate and under a particle
    // of the output meter (drawn, then moved 10 pixels left).
    const juce::Rectangle<int> under_gate (600, 450, 20, 20);
    const juce::Rectangle<int> under_gate_shaded (400, 300, 20, 20);
    Rect_With_Alpha particle;
    particle.x = 1170.0f;
    particle.y = 690.0f;
    particle.w = particle.h = 20.0f;
    particle.alpha = 1.0f;
    // The particle's current rectangle spans x 1170 to 1190, while the ink it left spans 1180 to
    // 1200. The pixel probed at x = 1190 is thus just outside where the particle is now but inside
    // where it was drawn, and the background still has to blend with it.
    editor->particles.push_back (particle);
    const juce::Rectangle<int> under_particle (1180, 690, 20, 20);

    juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (white);
        g.setColour (juce::Colours::black);
        g.fillRect (under_gate);
        g.fillRect (under_gate_shaded);
        g.fillRect (under_particle);
        comp().draw (g);
    }
    const auto through = blend ({ juce::Colours::black, panel_white });
    EXPECT_EQ (image.getPixelAt (610, 460), through) << "black beneath shows at a fifth";
    EXPECT_EQ (image.getPixelAt (1190, 700), through);
    // On the shaded side, within a step of the two fills one after the other.
    EXPECT_NEAR (image.getPixelAt (410, 310).getBrightness(), blend ({ juce::Colours::black, panel_white, shade }).getBrightness(), 1.5f / 255.0f);
    // Over plain white: white stays white (a blend rounds it a hair below),
    // the shading has its blended colour.
    EXPECT_NEAR (image.getPixelAt (1100, 1100).getBrightness(), blend ({ white, panel_white }).getBrightness(), 1.5f / 255.0f);
    // These two spots have nothing but white beneath them and must match exactly, so a panel that
    // takes a shorter way over plain white may not differ there by even one step.
    EXPECT_EQ (image.getPixelAt (1200, 100), blend ({ white, panel_white, shade }));
    EXPECT_EQ (image.getPixelAt (300, 20), blend ({ white, panel_white, shade }));
}

TEST_F (Dynamics_Panels, MetersShowOnlyWhileTheChainRunsAndTheModuleIsOnAndShown)
{
    open_at (1.0f);
    auto& pi = processors[0]->processor_info;
    set_plain (0, "gateenabled", 1.0f);
    // Both threshold lines at the meters' top, out of the probed places.
    set_plain (0, "compthreshold", 0.0f);
    set_plain (0, "gatethreshold", 0.0f);
    // 0 dB gives bars of the greatest length on the meter scale, so a missing bar can only come
    // from the switches under test and not from a low level.
    for (auto* l : { &pi.comp_input_level_db, &pi.comp_output_level_db, &pi.gate_input_level_db, &pi.gate_output_level_db })
        l->set (0.0f, 0.0f);
    pi.comp_gain_reduction_db.set (-10.0f, -10.0f);
    pi.gate_gain_reduction_db.set (-10.0f, -10.0f);

    struct Case
    {
        const char* what;
        int panel, shown;
        bool chain, module_on, bars;
    };
    const Case cases[] {
        { "compressor running", 2, 2, true, true, true },
        { "gate running", 3, 3, true, true, true },
        { "compressor, chain bypassed", 2, 2, false, true, false },
        { "gate, chain bypassed", 3, 3, false, true, false },
        { "compressor off", 2, 2, true, false, false },
        { "compressor while the gate is shown", 2, 3, true, true, false },
    };
    for (const auto& c : cases)
    {
        // This parameter is 1 while the chain runs and 0 while it is bypassed, so the flag is
        // passed on without inverting it.
        set_plain (0, "bypass", c.chain ? 1.0f : 0.0f);
        set_plain (0, c.panel == 2 ? "compenabled" : "gateenabled", c.module_on ? 1.0f : 0.0f);
        show (c.shown);
        auto draw_panel = [&] { return c.panel == 2 ? render (comp()) : render (gate()); };
        const auto image = draw_panel();
        const auto& io = c.panel == 2 ? comp().in_out_meter.bounds : gate().in_out_meter.bounds;
        const auto& gr = c.panel == 2 ? comp().gain_reduction_meter.bounds : gate().gain_reduction_meter.bounds;
        SCOPED_TRACE (c.what);
        // An output bar's lower part, and a reduction bar 20..60 px below the line.
        const float out_x = io.getX() + 0.2f * io.getWidth() + 2.0f;
        // Samples the meter between 70 and 90 percent of its height. An input bar hangs from the
        // top for at most 60 percent, so dark ink this low comes from an output bar standing on
        // the bottom.
        const int out_ink = darkest (image, juce::Rectangle<float> (out_x, io.getY() + 0.7f * io.getHeight(), 2.0f, 0.2f * io.getHeight()).toNearestInt());
        const int gr_ink = darkest (image, juce::Rectangle<float> (gr.getX(), gr.getY() + 20.0f, 2.0f, 40.0f).toNearestInt());
        EXPECT_EQ (out_ink < 30, c.bars) << out_ink;
        EXPECT_EQ (gr_ink < 150, c.bars) << gr_ink;
        set_plain (0, c.panel == 2 ? "compenabled" : "gateenabled", 1.0f);
    }
}

TEST_F (Dynamics_Panels, LiveRegionsHoldEveryPixelTheMetersAndTheReadoutMove)
{
    open_at (1.0f);
    auto& pi = processors[0]->processor_info;
    auto set_levels = [&] (float in, float out, float reduction) {
        pi.comp_input_level_db.set (in, in);
        pi.comp_output_level_db.set (out, out);
        pi.comp_gain_reduction_db.set (reduction, reduction);
    };
    set_levels (-100.0f, -100.0f, 0.0f);
    const auto quiet = render (comp());
    // Loud enough to reach above the meter's top, and a readout with the
    // widest text.
    set_levels (20.0f, 20.0f, -99.9f);
    // A reduction of -99.9 is deeper than the 0 held from the quiet render, so the readout changes
    // in this very draw without waiting for the hold to run out. At -100 the text would turn into
    // the shorter "-INF".
    const auto loud = render (comp());

    Live_Regions live;
    comp().add_live_regions (live);
    // A pixel that changes outside these regions would keep stale ink if the regions alone were
    // repainted.
    const auto regions = live.disjoint_within (editor->getLocalBounds());
    int moved = 0, outside = 0;
    for (int y = 0; y < quiet.getHeight(); ++y)
        for (int x = 0; x < quiet.getWidth(); ++x)
            if (quiet.getPixelAt (x, y) != loud.getPixelAt (x, y))
            {
                ++moved;
                outside += regions.containsPoint ({ x, y }) ? 0 : 1;
            }
    // Guards the check below against passing for nothing: if both renders were alike, no pixel
    // could be outside.
    EXPECT_GT (moved, 1000);
    EXPECT_EQ (outside, 0);
}

TEST_F (Dynamics_Panels, InOutBarsFollowTheMeterScaleAndAFloorAtOrAboveZeroDrawsNothing)
{
    open_at (0.4f);
    // The meter is used by itself, with its floor, bounds and bar width set by hand, so floors and
    // heights that a laid-out panel would rarely give can be tried directly.
    In_Out_Meter<Comp_In_Out> meter (hub());
    meter.bar_width = 2.0f;
    struct Case
    {
        float min_db, height, level_db;
        float input_top, input_length, output_length; // in pixels from the meter's top; 0 = no bar
        bool signal;
    };
    // With a floor of -60 dB over 100 pixels, -30 dB lies 50 pixels down. The output bar fills the
    // 50 below that, and the input bar starts there too, with min(60, 50) = 50 pixels of length.
    // At 0 dB the input bar starts at the top and is cut to 60, while the output bar takes all
    // 100.
    const Case cases[] {
        { -60.0f, 100.0f, 0.0f, 0.0f, 60.0f, 100.0f, true },   // a loud input hangs 0.6 h
        { -60.0f, 100.0f, -30.0f, 50.0f, 50.0f, 50.0f, true }, // an input shorter than 0.6 h
        { -60.0f, 100.0f, -60.0f, 0.0f, 0.0f, 0.0f, false },   // at the floor: nothing
        { -60.0f, 100.0f, -100.0f, 0.0f, 0.0f, 0.0f, false },
        { 0.0f, 100.0f, -6.0f, 0.0f, 0.0f, 0.0f, false },      // no scale: no bars, no division by zero
        { 0.0f, 100.0f, 3.0f, 0.0f, 0.0f, 0.0f, false },
        { 1.4f, -10.0f, 3.0f, 0.0f, 0.0f, 0.0f, false },       // a shrunk meter with a negative height
    };
    for (const auto& c : cases)
    {
        meter.min_db = c.min_db;
        meter.bounds = { 10.0f, 20.0f, 40.0f, c.height };
        // The image extends 20 pixels above and below a 100-pixel meter, so a bar that overshoots
        // its bounds is counted and changes the length.
        juce::Image image (juce::Image::RGB, 60, 140, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        // Starts from the opposite of the expected answer, so the final check passes only if
        // draw_bars() writes the flag, also when it draws nothing.
        meter.has_signal = ! c.signal;
        meter.draw_bars (g, { c.level_db, c.level_db, c.level_db, c.level_db });
        SCOPED_TRACE (juce::String (c.min_db) + " dB floor, level " + juce::String (c.level_db));
        // Returns the first dark row and the number of dark rows in one column, or -1 and 0 when
        // the column is empty. That is why the positions below are compared only when a bar is
        // expected.
        auto column = [&image] (int x) {
            int top = -1, length = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getPerceivedBrightness() < 0.5f)
                {
                    if (top < 0)
                        top = y;
                    ++length;
                }
            return std::pair<int, int> (top, length);
        };
        const auto input = column (10);
        const auto output = column (10 + 8 + 2); // 0.2 w + bar width in
        EXPECT_EQ (input.second, (int) c.input_length);
        EXPECT_EQ (output.second, (int) c.output_length);
        if (c.input_length > 0.0f)
            EXPECT_EQ (input.first, 20 + (int) c.input_top);
        if (c.output_length > 0.0f)
            EXPECT_EQ (output.first + output.second, 120) << "outputs stand on the bottom";
        EXPECT_EQ (meter.has_signal, c.signal);
    }
}

TEST_F (Dynamics_Panels, TheGainReductionReadoutHoldsSixtyOneRepaintsUnlessDeeperReductionArrives)
{
    open_at (0.4f);
    // Texts are rounded to one decimal, so -3.27 becomes "-3.3 dB". From -100 dB downwards the
    // text is "-INF".
    EXPECT_EQ (gain_reduction_text (-3.27f), "-3.3 dB");
    EXPECT_EQ (gain_reduction_text (-100.0f), "-INF");
    EXPECT_EQ (gain_reduction_text (-140.0f), "-INF");

    auto& pi = processors[0]->processor_info;
    auto& tag = comp().gain_reduction_meter.tag;
    const auto box = comp().gain_reduction_readout_box.expanded (0.0f, 10.0f).toNearestInt();

    // No reduction: no readout.
    pi.comp_gain_reduction_db.set (0.0f, 0.0f);
    EXPECT_GT (darkest (render (comp()), box), 200);

    // The smaller of the two reductions is shown.
    pi.comp_gain_reduction_db.set (-5.0f, -3.27f);
    // Smaller here means by magnitude: of -5.0 and -3.27 the readout takes -3.27. This draw is
    // also the first of the 61 that show it.
    EXPECT_LT (darkest (render (comp()), box), 60);
    EXPECT_EQ (comp().gain_reduction_meter.readout_text, "-3.3 dB");

    // One draw has already shown -3.27, and the 60 in this loop keep it although the level is now
    // -1.0, which makes 61. The next draw finds the hold used up and takes over -1.0. Adding or
    // removing a render anywhere in this stretch shifts the count.
    pi.comp_gain_reduction_db.set (-1.0f, -1.0f);
    for (int i = 0; i < 60; ++i)
        render (comp());
    EXPECT_FLOAT_EQ (tag.held_gain_reduction_db, -3.27f) << "61 repaints show the held value";
    render (comp());
    EXPECT_FLOAT_EQ (tag.held_gain_reduction_db, -1.0f);
    EXPECT_EQ (comp().gain_reduction_meter.readout_text, "-1.0 dB");

    // A deeper reduction shows at once and restarts the hold.
    for (int i = 0; i < 30; ++i)
        render (comp());
    // The hold is only part of the way through its 61 repaints here, so a new text proves that a
    // deeper value does not wait. The counter at 0 shows that the hold begins anew with it.
    pi.comp_gain_reduction_db.set (-120.0f, -120.0f);
    render (comp());
    EXPECT_EQ (comp().gain_reduction_meter.readout_text, "-INF");
    EXPECT_EQ (tag.hold_counter, 0);

    // The gate shows no readout.
    show (3);
    set_plain (0, "gateenabled", 1.0f);
    pi.gate_gain_reduction_db.set (-8.0f, -8.0f);
    const auto gate_box = juce::Rectangle<float> (gate().panel_bounds.getX() + (1611.15f - 60.0f) * rs(), 290.0f * rs(), 120.0f * rs(), 40.0f * rs());
    EXPECT_GT (darkest (render (gate()), gate_box.toNearestInt()), 200);
}

TEST_F (Dynamics_Panels, LinkLettersPartBelowOneHundredPercentAndSwapAboveIt)
{
    open_at (1.0f);
    const auto& link = comp().lr_link_slider.bounds;
    // Rows of the letters' upper part, above the "Link" caption.
    const int top = juce::roundToInt (link.getY() - 4.0f);
    const int rows = 24;
    // Finds the leftmost and rightmost inked columns over the probed rows, looking up to 80 pixels
    // beyond the slider on both sides. The first values, 100000 and -1, lie outside any real
    // column, so the first dark one replaces both.
    auto extent = [&] (float k) {
        set_plain (0, "complr_link", k);
        const auto image = render (comp());
        int left = 100000, right = -1;
        for (int y = top; y < top + rows; ++y)
            for (int x : dark_columns (image, y, (int) link.getX() - 80, (int) link.getRight() + 80))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }
        return std::pair<int, int> (left, right);
    };
    const auto together = extent (1.0f);
    const auto apart = extent (0.0f);
    // Going from 100 % to 0 % moves each letter outwards by 30 pixels, so the whole extent grows
    // by 60. One pixel of slack allows for smoothed edges.
    EXPECT_NEAR (apart.first, together.first - 30, 1);
    EXPECT_NEAR (apart.second, together.second + 30, 1);
    EXPECT_LT (together.second - together.first, 60) << "side by side at 100 %";

    // Below 100 % "L" is on the left; above it "R" is.
    for (float k : { 0.5f, 1.5f })
    {
        set_plain (0, "complr_link", k);
        const auto image = render (comp());
        const int mid = (int) link.getCentreX();
        const auto left_box = juce::Rectangle<int> (mid - 70, top, 70, 34);
        const auto right_box = juce::Rectangle<int> (mid, top, 70, 34);
        SCOPED_TRACE (k);
        // The two checks complement each other. A box without ink also reads as "not an L", but
        // the opposite box must then hold a real "L", so the pair cannot pass on a blank image.
        EXPECT_EQ (looks_like_l (image, left_box), k < 1.0f);
        EXPECT_EQ (looks_like_l (image, right_box), k > 1.0f);
    }
}

//==============================================================================
// Editing

TEST_F (Dynamics_Panels, DragsEditBothLinkedInstancesAtTheGrammarsRates)
{
    open_at (1.0f, 2);
    link ({ 0, 1 });
    set_plain (0, "gateenabled", 1.0f);
    struct Case
    {
        int module;
        const char* id;
        // Lambdas without captures convert to plain function pointers, so each row can name its
        // control, which is looked up when the case runs.
        CSlider* (*slider) (Dynamics_Panels&);
        float dx, dy;
        juce::ModifierKeys keys;
        float delta;
    };
    // A plain drag of 50 pixels changes the normalised value by 0.03, or 0.0006 per pixel; with
    // shift it is 0.01, or 0.0002 per pixel. The direction that raises the value depends on the
    // control: the compressor's ratio grows on a downward drag, the gate's on an upward one, and
    // the external side-chain mix on a drag to the right.
    const Case cases[] {
        { 2, "compthreshold", [] (Dynamics_Panels& t) { return &t.comp().threshold_area; }, 0.0f, -50.0f, {}, 0.03f },
        { 2, "compratio", [] (Dynamics_Panels& t) { return &t.comp().ratio_area; }, 0.0f, 50.0f, {}, 0.03f },
        { 3, "gateratio", [] (Dynamics_Panels& t) { return &t.gate().ratio_area; }, 0.0f, -50.0f, {}, 0.03f },
        { 2, "compattack", [] (Dynamics_Panels& t) { return &t.comp().attack_slider; }, 0.0f, -50.0f, {}, 0.03f },
        { 3, "gaterelease", [] (Dynamics_Panels& t) { return &t.gate().release_slider; }, 0.0f, -50.0f, shift, 0.01f },
        { 2, "compext_sc_mix", [] (Dynamics_Panels& t) { return &t.comp().ext_sc_mix_slider; }, 50.0f, 0.0f, {}, 0.03f },
    };
    for (const auto& c : cases)
    {
        show (c.module);
        // The instances start at different values on purpose. A linked edit adds the same amount
        // to both, giving 0.53 and 0.33, and does not copy one value to the other.
        param (0, c.id).setValueNotifyingHost (0.5f);
        param (1, c.id).setValueNotifyingHost (0.3f);
        auto* slider = c.slider (*this);
        // A point of the control that no other control covers.
        const auto at = slider == &comp().threshold_area || slider == &gate().ratio_area ? juce::Point<float> (1100.0f, 40.0f)
                        : slider == &comp().ratio_area                                   ? juce::Point<float> (300.0f, slider->getHeight() - 60.0f)
                                                                                         : Synthetic_Mouse::centre (*slider);
        // Confirms that the chosen point really hits this control. Areas overlap with smaller
        // controls, and a drag that landed on one of those would edit a different parameter.
        ASSERT_EQ (editor->getComponentAt (editor->getLocalPoint (slider, at).toInt()), slider) << c.id;
        drag (*mouse, *slider, at, c.dx, c.dy, c.keys);
        SCOPED_TRACE (c.id);
        EXPECT_NEAR (value (0, c.id), 0.5f + c.delta, 1e-4f);
        EXPECT_NEAR (value (1, c.id), 0.3f + c.delta, 1e-4f);
    }

    // Ctrl+click resets both to the shown default, a second restores each.
    show (2);
    // Two different thresholds are needed here: the reset brings both to 0 dB, and only separately
    // remembered values can bring back -30 and -12.
    set_plain (0, "compthreshold", -30.0f);
    set_plain (1, "compthreshold", -12.0f);
    relayout();
    auto& area = comp().threshold_area;
    const juce::ModifierKeys ctrl_click (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    mouse->click (area, { 1100.0f, 40.0f }, ctrl_click);
    EXPECT_FLOAT_EQ (plain (0, "compthreshold"), 0.0f);
    EXPECT_FLOAT_EQ (plain (1, "compthreshold"), 0.0f);
    mouse->click (area, { 1100.0f, 40.0f }, ctrl_click);
    EXPECT_NEAR (plain (0, "compthreshold"), -30.0f, 1e-3f);
    EXPECT_NEAR (plain (1, "compthreshold"), -12.0f, 1e-3f);
}

TEST_F (Dynamics_Panels, SwitchClicksToggleListenAndTheModuleOnEveryLinkedInstance)
{
    open_at (0.5f, 2);
    link ({ 0, 1 });
    struct Case
    {
        // The lambdas below spell out their return type. A deduced one would be a pointer to the
        // button's own class, and such a lambda does not convert to this function pointer type.
        juce::Component* (*button) (Dynamics_Panels&);
        const char* id;
    };
    const Case cases[] {
        { [] (Dynamics_Panels& t) -> juce::Component* { return &t.comp().listen_button; }, "compsc_eq_listen_enabled" },
        { [] (Dynamics_Panels& t) -> juce::Component* { return &t.comp().bypass_button; }, "compenabled" },
    };
    for (const auto& c : cases)
    {
        auto* b = c.button (*this);
        const float before = value (0, c.id);
        mouse->click (*b, Synthetic_Mouse::centre (*b));
        // Switch values are exactly 0 or 1, so 1 - before is the other state and can be compared
        // without a tolerance. The result does not depend on which state a parameter starts in.
        EXPECT_EQ (value (0, c.id), 1.0f - before) << c.id;
        EXPECT_EQ (value (1, c.id), 1.0f - before) << c.id;
        mouse->click (*b, Synthetic_Mouse::centre (*b));
        EXPECT_EQ (value (1, c.id), before) << c.id;
    }
    mouse->move (comp().listen_button, Synthetic_Mouse::centre (comp().listen_button));
    EXPECT_EQ (hub().hint_text, "Listen to the side-chain signal.");
}

TEST_F (Dynamics_Panels, TheWheelSwitchesCompressorAndGateExceptOverThePadsAndTheModuleSwitch)
{
    open_at (0.5f);
    struct Case
    {
        const char* what;
        juce::Component* (*target) (Dynamics_Panels&);
        bool switches;
    };
    // A target that switches must end on module 3, and one that keeps the wheel for itself must
    // stay on 2.
    const Case cases[] {
        { "threshold area", [] (Dynamics_Panels& t) -> juce::Component* { return &t.comp().threshold_area; }, true },
        { "band select area", [] (Dynamics_Panels& t) -> juce::Component* { return &t.comp().band_select_area; }, true },
        { "listen switch", [] (Dynamics_Panels& t) -> juce::Component* { return &t.comp().listen_button; }, true },
        { "band selector", [] (Dynamics_Panels& t) -> juce::Component* { return t.comp().sc_band_select_buttons[2].get(); }, true },
        { "module switch", [] (Dynamics_Panels& t) -> juce::Component* { return &t.comp().bypass_button; }, false },
        { "side-chain pad", [] (Dynamics_Panels& t) -> juce::Component* { return &t.comp().sc_eq_xy_pad; }, false },
        { "side-chain gain pad", [] (Dynamics_Panels& t) -> juce::Component* { return &t.comp().sc_eq_gain_pad; }, false },
        { "side-chain Q pad", [] (Dynamics_Panels& t) -> juce::Component* { return &t.comp().sc_eq_q_pad; }, false },
    };
    for (const auto& c : cases)
    {
        // Returns to the compressor, since an earlier case may have left the gate selected and its
        // controls shrunk or covered.
        show (2);
        auto* target = c.target (*this);
        // The band select area shows left of the first band selector; the
        // pads and selectors cover the rest of it.
        const auto at = target == &comp().threshold_area     ? juce::Point<float> (550.0f, 20.0f)
                        : target == &comp().band_select_area ? juce::Point<float> (8.0f, 30.0f) * rs()
                                                             : Synthetic_Mouse::centre (*target);
        ASSERT_EQ (editor->getComponentAt (editor->getLocalPoint (target, at).toInt()), target) << c.what;
        // Read before the wheel moves, because the value may have been changed by earlier cases. A
        // wheel step of 0.25 over the module switch is then expected to add 0.0015 to the
        // normalised output.
        const float output = value (0, "compoutput");
        mouse->move (*target, at);
        mouse->wheel (*target, at, 0.25f);
        SCOPED_TRACE (c.what);
        EXPECT_EQ (hub().selected_module_index, c.switches ? 3 : 2);
        if (target == &comp().bypass_button)
            EXPECT_NEAR (value (0, "compoutput"), output + 0.0015f, 1e-4f) << "the module switch's wheel adjusts the output";
    }
}

//==============================================================================
// Gain reduction published by a running processor while the editor paints.

TEST_F (Dynamics_Panels, GainReductionFollowsTheAudioThreadWhileTheEditorPaints)
{
    open_at (1.0f);
    auto& p = *processors[0];
    p.prepareToPlay (48000.0, 512);
    set_plain (0, "compthreshold", -40.0f);
    set_plain (0, "compratio", 8.0f);
    relayout();

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    // Stands in for the host's audio thread. It makes and keeps its own buffer, so the test itself
    // shares only the two atomics and the processor with it.
    std::thread audio ([&] {
        auto buffer = test::make_buffer (p, 512);
        double phase = 0.0;
        while (! stop.load())
        {
            // Channels 0 and 1 are filled again before each block with a sine of peak 0.9, about
            // -1 dB. Advancing the phase by 0.06 * 512 keeps the wave continuous from block to
            // block, so no click at a boundary disturbs the detected level.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, 0.9f * (float) std::sin (phase + 0.06 * i));
            phase += 0.06 * 512;
            test::process (p, buffer);
            blocks.fetch_add (1);
        }
    });

    // Paint until the audio has run half a second, however slowly it runs here.
    juce::Image image;
    const auto give_up = juce::Time::getMillisecondCounter() + 60000;
    // Paints at least 20 frames, then goes on until 50 blocks have been processed; 50 * 512
    // samples at 48 kHz is about 0.53 s of audio. The limit of 60 seconds keeps a stalled audio
    // thread from hanging the run, and the block count checked afterwards then reports it.
    for (int frame = 0; frame < 20 || (blocks.load() < 50 && juce::Time::getMillisecondCounter() < give_up); ++frame)
    {
        tick();
        image = render (comp());
    }
    // The thread has to be stopped and joined before the checks. Destroying a std::thread that is
    // still joinable ends the program, so nothing between its start and this join may leave the
    // test early.
    stop = true;
    audio.join();

    EXPECT_GE (blocks.load(), 50);
    // With the peak about 39 dB over the threshold, a ratio of 8 would by plain arithmetic ask for
    // 39 * 7 / 8, or roughly 34 dB of reduction. The limit of -10 dB therefore leaves a wide
    // margin and does not depend on exact detector timing.
    EXPECT_LT (comp().gain_reduction_meter.tag.held_gain_reduction_db, -10.0f) << "a loud signal 40 dB over the threshold";
    const auto& gr = comp().gain_reduction_meter.bounds;
    EXPECT_LT (darkest (image, juce::Rectangle<float> (gr.getX(), gr.getY() + 5.0f, 2.0f, 10.0f).toNearestInt()), 150)
        << "the reduction bars hang from the threshold line";
    EXPECT_LT (darkest (image, comp().gain_reduction_readout_box.expanded (0.0f, 10.0f).toNearestInt()), 60);
}

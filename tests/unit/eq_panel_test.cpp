// The equaliser panels as a user sees them: where the handles and selectors
// sit, the curves drawn on the display (probed in the painted image), the
// live spectrum, and snapshots of the whole panel.

#include <cmath>

#include "tests/support/editor_test_support.h"
#include "processor/Processor_Info.h"

using namespace editor_test;

namespace
{
class EQ_Panel : public Editor_Fixture
{
protected:
    // The editor with the first equaliser shown full size.
    void show_eq1 (float scale = 1.0f, int instances = 1)
    {
        open (instances, scale);
        hub().module_change_callback (0);
        hub().selected_module_index = 0;
        settle_panels();
        relayout();
    }

    EQ_Control_Module& eq1() { return editor->eq_top_panel; }
    Processor_Info& info() { return processors.front()->processor_info; }

    // What the clock does after a parameter moved.
    void relayout()
    {
        info().mark_changed();
        tick();
    }

    // x of a frequency on the display's axis.
    float axis_x (float f) const
    {
        const auto& A = editor->eq_top_panel.panel_bounds;
        const double fs = processors.front()->processor_info.processing_sample_rate;
        return A.getX() + (float) (std::log2 (f / 10.0) / std::log2 (std::min (fs / 2.0, 20000.0) / 10.0)) * A.getWidth();
    }

    float y_of_db (float db)
    {
        const auto& A = eq1().panel_bounds;
        return A.getBottom() - A.getHeight() * (db + 24.0f) / 40.0f;
    }

    float db_of_y (float y)
    {
        const auto& A = eq1().panel_bounds;
        return (A.getBottom() - y) * 40.0f / A.getHeight() - 24.0f;
    }

    // Only one band on, everything else at its defaults.
    void one_band (int band, int shape, float freq, float gain_db = 0.0f, float q = 0.71f)
    {
        const auto b = "eqtop" + juce::String (band + 1);
        set_plain (0, b + "enabled", 1.0f);
        set_plain (0, b + "shape", (float) shape);
        set_plain (0, b + "freq", freq);
        set_plain (0, b + "gain", gain_db);
        set_plain (0, b + "q", q);
    }
};

float brightness (juce::Colour c)
{
    return (c.getRed() + c.getGreen() + c.getBlue()) / 3.0f;
}

// The centre of the first run of dark pixels in one image column below
// `y_from`: where a black stroke crosses that column.
float dark_run_centre (const juce::Image& image, int x, int y_from, int y_to, float threshold = 80.0f)
{
    int first = -1, last = -1;
    for (int y = juce::jmax (0, y_from); y < juce::jmin (image.getHeight(), y_to); ++y)
    {
        const bool dark = brightness (image.getPixelAt (x, y)) < threshold;
        if (dark && first < 0)
            first = y;
        if (dark)
            last = y;
        else if (first >= 0)
            break;
    }
    return first >= 0 ? (float) (first + last + 1) / 2.0f : -1.0f;
}
} // namespace

//==============================================================================
TEST_F (EQ_Panel, HandlesSitOnTheAxisAtTheirLevelsAndAreHeldAtTheEdges)
{
    show_eq1();
    const auto& A = eq1().panel_bounds;
    const float s = registry().resize_scale * eq1().scale;
    ASSERT_FLOAT_EQ (eq1().scale, 1.0f);

    // Defaults: shelves and bells at 0 dB; cuts by their own formula.
    for (int b = 0; b < 6; ++b)
    {
        const auto& r = info().eq_parameters[0][b];
        const auto c = eq1().dot_bounds (b).getCentre();
        EXPECT_NEAR (c.x, axis_x (r.freq), 0.01f) << "band " << b;
        float level = 0.0f;
        if (Band_Shape::is_cut (r.shape))
            level = 20.0f * std::log10 (band_shape_response (r.gain, r.freq, r.q, r.shape, 44100.0, r.freq)) + 6.0f;
        EXPECT_NEAR (c.y, y_of_db (level), 0.01f) << "band " << b;
        EXPECT_NEAR (eq1().dot_bounds (b).getWidth(), 70.0f * s, 1e-3f);
    }

    // A +12 dB bell at 1 kHz stands 12 dB up the 40 dB window.
    one_band (3, 3, 1000.0f, 12.0f);
    relayout();
    EXPECT_NEAR (eq1().dot_bounds (3).getCentre().x, axis_x (1000.0f), 0.05f);
    EXPECT_NEAR (eq1().dot_bounds (3).getCentre().y, A.getBottom() - A.getHeight() * 36.0f / 40.0f, 0.01f);

    // Above the display's top frequency (a 32 kHz working rate tops it at
    // 16 kHz) the handle is centred on the right edge, its right half cut.
    info().processing_sample_rate = 32000.0;
    one_band (5, 5, 20000.0f);
    relayout();
    EXPECT_NEAR (eq1().dot_bounds (5).getCentre().x, A.getRight(), 0.01f);
    EXPECT_NEAR (eq1().dot_bounds (5).getX(), A.getRight() - 35.0f * s, 0.01f);

    // A handle above the top edge sits centred on it.
    info().processing_sample_rate = 44100.0;
    one_band (2, 3, 500.0f, 30.0f);
    relayout();
    EXPECT_NEAR (eq1().dot_bounds (2).getCentre().y, A.getY(), 0.01f);
}

TEST_F (EQ_Panel, SelectorsFollowFrequencyAndKeepTheirOrderForEqualFrequencies)
{
    show_eq1 (0.4f);
    auto order = [this] { return std::vector<int> (std::begin (eq1().band_of_rank), std::end (eq1().band_of_rank)); };
    auto xs_increase_with_rank = [this] {
        for (int k = 1; k < 6; ++k)
            if (! (eq1().band_select_buttons[(size_t) eq1().band_of_rank[k]]->getX()
                   > eq1().band_select_buttons[(size_t) eq1().band_of_rank[k - 1]]->getX()))
                return false;
        for (int b = 0; b < 6; ++b)
            if (eq1().band_of_rank[eq1().rank_of_band[b]] != b)
                return false;
        return true;
    };

    // Bands 2 and 3 join band 4 at 1.2 kHz: band-number order among equals.
    set_plain (0, "eqtop2freq", 1200.0f);
    set_plain (0, "eqtop3freq", 1200.0f);
    relayout();
    EXPECT_EQ (order(), (std::vector<int> { 0, 1, 2, 3, 4, 5 }));

    // Band 2 passes the others, then comes back level with them: it stays
    // where it was among the equals.
    set_plain (0, "eqtop2freq", 2000.0f);
    relayout();
    EXPECT_EQ (order(), (std::vector<int> { 0, 2, 3, 1, 4, 5 }));
    EXPECT_TRUE (xs_increase_with_rank());
    set_plain (0, "eqtop2freq", 1200.0f);
    relayout();
    EXPECT_EQ (order(), (std::vector<int> { 0, 2, 3, 1, 4, 5 }));
    EXPECT_TRUE (xs_increase_with_rank());
}

TEST_F (EQ_Panel, ThumbnailsRestAtTheirPlacesOnOneBottomLine)
{
    open();
    settle_panels();
    const float R = registry().resize_scale;
    EXPECT_NEAR (editor->eq_top_panel.panel_bounds.getX() / R, 565.0f, 1e-3f);
    EXPECT_NEAR (editor->eq_bottom_panel.panel_bounds.getX() / R, 65.0f, 1e-3f);
    EXPECT_NEAR (editor->eq_top_panel.panel_bounds.getBottom() / R, 1420.8f, 0.01f);
    EXPECT_NEAR (editor->eq_bottom_panel.panel_bounds.getBottom() / R, 1420.8f, 0.01f);
}

//==============================================================================
TEST_F (EQ_Panel, ABellPeaksAtItsExactGainEvenBetweenColumns)
{
    show_eq1();
    const int W = juce::roundToInt (eq1().panel_bounds.getWidth());
    const double octaves = std::log2 (20000.0 / 10.0);
    // The centre half-way between two columns of a narrow bell.
    const int c = W / 2;
    const float f = (float) (10.0 * std::exp2 ((c + 0.5) / W * octaves));
    one_band (2, 3, f, 12.0f, 40.0f);
    render();

    const auto& r = info().eq_parameters[0][2];
    const int centre = (int) (std::log2 (r.freq / 10.0) / octaves * W);
    EXPECT_NEAR (20.0f * std::log10 (eq1().drawn_band_curve (2)[(size_t) centre]), 12.0f, 0.01f);
    EXPECT_NEAR (20.0f * std::log10 (eq1().drawn_total (0)[(size_t) centre]), 12.0f, 0.01f);

    // Neither neighbouring column reaches the peak by itself.
    for (int k : { centre, centre + 1 })
    {
        const float fc = (float) (10.0 * std::exp2 ((double) k / W * octaves));
        const float v = band_shape_response (r.gain, r.freq, r.q, 3, 44100.0, fc);
        EXPECT_LT (20.0f * std::log10 (v), 12.0f - 0.3f) << "the test needs a peak that falls between columns";
    }
}

struct Cut_Case
{
    const char* name;
    int shape;
};

class Cut_Corner : public EQ_Panel, public ::testing::WithParamInterface<Cut_Case>
{
};

TEST_P (Cut_Corner, IsDrawnAtMinus3dBAsTheAudioIs)
{
    show_eq1();
    one_band (0, GetParam().shape, 1000.0f, 0.0f, 0.71f);
    const auto image = render();
    const auto& A = eq1().panel_bounds;
    const auto& r = info().eq_parameters[0][0];
    const int x = (int) std::floor (axis_x (r.freq));
    // The both-channels total, in black, somewhere below the 0 dB line.
    const float y = dark_run_centre (image, x, (int) y_of_db (-1.0f), (int) A.getBottom());
    ASSERT_GT (y, 0.0f);
    EXPECT_NEAR (db_of_y (y), -3.0f, 0.15f);
}

INSTANTIATE_TEST_SUITE_P (EQ_Panel, Cut_Corner,
                          ::testing::Values (Cut_Case { "low_cut_12dB", 1 }, Cut_Case { "low_cut_24dB", 0 }),
                          [] (const auto& i) { return std::string (i.param.name); });

TEST_F (EQ_Panel, ALeftBandAtBalanceZeroDrawsNoRightChannel)
{
    show_eq1();
    one_band (2, 3, 300.0f, -6.0f);
    set_plain (0, "eqtop3stereo mode", 1.0f);
    const auto& A = eq1().panel_bounds;
    auto right_pixels = [&] (float balance) {
        set_plain (0, "eqtop3balance", balance);
        const auto image = render();
        int n = 0;
        for (int y = (int) A.getY() + 2; y < (int) A.getBottom() - 2; ++y)
            for (int x = (int) A.getX() + 2; x < (int) (A.getX() + 0.6f * A.getWidth()); x += 2)
            {
                const auto c = image.getPixelAt (x, y);
                if (c.getBlue() - c.getRed() > 60 && c.getBlue() - c.getGreen() > 45)
                    ++n;
            }
        return n;
    };
    EXPECT_EQ (right_pixels (0.0f), 0);
    EXPECT_GT (right_pixels (0.5f), 200) << "with a balance the right channel's curve and total are drawn";
}

TEST_F (EQ_Panel, ASwitchedOffModuleDrawsAtAFifthOfItsInk)
{
    show_eq1();
    one_band (2, 3, 500.0f, 12.0f, 0.5f);
    const auto& A = eq1().panel_bounds;
    auto darkest = [&] {
        const auto image = render();
        const int x = (int) axis_x (500.0f) + 80;
        float d = 255.0f;
        for (int y = (int) A.getY() + 6; y < (int) A.getBottom() - 6; ++y)
            d = juce::jmin (d, brightness (image.getPixelAt (x, y)));
        return d;
    };
    EXPECT_LT (darkest(), 40.0f);
    set_plain (0, "eqtopenabled", 0.0f);
    const float off = darkest();
    EXPECT_GT (off, 185.0f);
    EXPECT_LT (off, 215.0f);
}

//==============================================================================
TEST_F (EQ_Panel, SpectrumFollowsTheWindowsOfTheShownEqualiserOnly)
{
    show_eq1();
    auto& fifo = info().spectrum_fifos[0];
    const auto& A = eq1().panel_bounds;
    const float B = A.getBottom();
    const float y0db = B - 0.6f * A.getHeight();
    const int k = 93;
    const double fs = info().processing_sample_rate;

    auto hand_over = [&fifo] (float amplitude) {
        for (int i = 0; i < 2 * FFT_Fifo::fft_size; ++i)
            fifo.fft_data[i] = i < FFT_Fifo::fft_size ? amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 93 * i / 2048.0) : 0.0f;
        fifo.data_ready.store (true, std::memory_order_release);
    };

    // A full-scale sine at a bin centre: the window's gain takes the bin to
    // 1024, which the magnitude scale makes 0 dB before the display's tilt.
    hand_over (1.0f);
    render();
    EXPECT_FALSE (fifo.data_ready.load()) << "the window is handed back";
    const auto p = eq1().analyser_points[(size_t) k];
    const float x = axis_x ((float) (k * fs / 2048.0));
    const float tilt = (x - A.getX()) * 48.0f / A.getWidth() - 24.0f;
    EXPECT_NEAR (p.x, x, 0.01f);
    EXPECT_NEAR (p.y, B + (tilt + 90.0f) * (y0db - B) / 64.0f, 0.2f);

    // Silence: the point falls toward -100 dB by the decay per frame.
    const float decay = eq1().analyser_decay;
    hand_over (0.0f);
    render();
    const float silent = B + (-100.0f + 90.0f) * (y0db - B) / 64.0f;
    const float y1 = silent + (p.y - silent) * decay;
    EXPECT_NEAR (eq1().analyser_points[(size_t) k].y, y1, 0.01f);

    // No window: every point sinks by 40 R (1 - decay).
    render();
    EXPECT_NEAR (eq1().analyser_points[(size_t) k].y, y1 + 40.0f * registry().resize_scale * (1.0f - decay), 0.01f);

    // With the other equaliser shown, this one takes no window and its
    // trace stands still.
    hub().module_change_callback (1);
    hub().selected_module_index = 1;
    const auto before = eq1().analyser_points;
    hand_over (1.0f);
    render();
    render();
    EXPECT_TRUE (fifo.data_ready.load());
    EXPECT_EQ (eq1().analyser_points, before);
}

TEST_F (EQ_Panel, OnlyTheShownEqualiserMovesWithTheAudio)
{
    show_eq1 (0.4f);
    Live_Regions shown, hidden;
    eq1().add_live_regions (shown);
    editor->eq_bottom_panel.add_live_regions (hidden);
    const auto all = editor->getLocalBounds();
    EXPECT_TRUE (hidden.disjoint_within (all).isEmpty()) << "a thumbnail's trace is frozen and its meter hidden";
    const auto live = shown.disjoint_within (all);
    EXPECT_TRUE (live.containsRectangle (eq1().panel_bounds.getSmallestIntegerContainer().getIntersection (all)));
    EXPECT_TRUE (live.containsRectangle (eq1().meter.bounds.getSmallestIntegerContainer()));
}

//==============================================================================
TEST_F (EQ_Panel, Snapshots)
{
    for (float scale : { 0.4f, 1.0f })
    {
        show_eq1 (scale);
        one_band (0, 0, 45.0f, 0.0f, 2.5f);
        one_band (1, 2, 120.0f, 5.0f);
        one_band (2, 3, 400.0f, 9.0f, 1.5f);
        set_plain (0, "eqtop3stereo mode", 1.0f);
        set_plain (0, "eqtop3balance", 0.4f);
        one_band (3, 3, 2500.0f, -7.0f, 3.0f);
        set_plain (0, "eqtop4stereo mode", 4.0f);
        set_plain (0, "eqtop4balance", -0.5f);
        one_band (4, 4, 6000.0f, -4.0f);
        one_band (5, 5, 14000.0f, 0.0f, 0.71f);
        set_plain (0, "eqtop5enabled", 0.0f);
        info().eq_selected_band_index[0] = 2;
        relayout();
        snapshot ("eq1_mixed_bands_" + juce::String (scale, 1));
        TearDown();
    }
}

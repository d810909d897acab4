#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "dsp/Filter_Design.h"

namespace
{
constexpr double PI = 3.141592653589793;

double w_of (double f, double fs) { return 2.0 * PI * f / fs; }

double magnitude (const Biquad_Coefficients& c, double w)
{
    Biquad b;
    b.c = c;
    return std::abs (b.response (w));
}

double db (double x) { return 20.0 * std::log10 (x); }

// Both roots of 1 + a1 z^-1 + a2 z^-2 strictly inside the unit circle.
bool roots_inside (double a1, double a2) { return std::abs (a2) < 1.0 && std::abs (a1) < 1.0 + a2; }

bool stable (const Biquad_Coefficients& c) { return roots_inside (c.a1, c.a2); }
bool minimum_phase (const Biquad_Coefficients& c) { return c.b0 != 0.0 && roots_inside (c.b1 / c.b0, c.b2 / c.b0); }

// The analogue shelf target of the matched design: P(w) has 1/G at 0 Hz and G
// far above w0; the section is P / s^2 or its inverse 1 / (s^2 P).
double shelf_target_power (double fs, double f, double Q, double g, bool is_low, double w)
{
    const double G = g <= 1.0 ? g : 1.0 / g;
    const double q = shelf_q (Q);
    const double w0 = w_of (f, fs);
    const double k = w0 * w0 * std::sqrt (G) * (1.0 / (q * q) - 2.0);
    const double w2 = w * w, w4 = w2 * w2, w04 = std::pow (w0, 4.0);
    const double P = (w04 + k * w2 + G * w4) / (G * w04 + k * w2 + w4);
    const double s2 = g > 1.0 ? G : 1.0 / G;
    return is_low == (g > 1.0) ? P / s2 : 1.0 / (s2 * P);
}

struct Grid_Point
{
    double fs, f, q, gain_db;
};

std::vector<Grid_Point> design_grid()
{
    std::vector<Grid_Point> grid;
    for (double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (double f : { 10.0, 20.0, 100.0, 1000.0, 5000.0, 10000.0, 16000.0, 20000.0 })
            if (f < 0.46 * fs)
                for (double q : { 0.025, 0.1, 0.5, 0.71, 2.0, 10.0, 40.0 })
                    for (double g : { -30.0, -12.0, -3.0, 0.0, 3.0, 12.0, 30.0 })
                        grid.push_back ({ fs, f, q, g });
    return grid;
}

std::string describe (const Grid_Point& p)
{
    return "fs " + std::to_string (p.fs) + " f " + std::to_string (p.f) + " q " + std::to_string (p.q)
           + " gain " + std::to_string (p.gain_db) + " dB";
}
} // namespace

// Every design over rates, frequencies, Qs and gains: finite, stable, and
// exact at the points the matched designs are built on.
TEST (Filter_Design, MatchedDesignsHitTheirExactPointsAndStayStable)
{
    for (const auto& p : design_grid())
    {
        SCOPED_TRACE (describe (p));
        const double G = std::pow (10.0, p.gain_db / 20.0);
        const double w0 = w_of (p.f, p.fs);
        Biquad_Coefficients c;

        ASSERT_TRUE (design_matched_low_pass (p.fs, p.f, p.q, c));
        EXPECT_TRUE (stable (c));
        EXPECT_NEAR (magnitude (c, 0.0), 1.0, 1e-6);
        EXPECT_NEAR (magnitude (c, w0) / p.q, 1.0, 1e-5);

        ASSERT_TRUE (design_matched_high_pass (p.fs, p.f, p.q, c));
        EXPECT_TRUE (stable (c));
        EXPECT_LT (magnitude (c, 0.0), 1e-9);
        EXPECT_NEAR (magnitude (c, w0) / p.q, 1.0, 1e-5);

        ASSERT_TRUE (design_matched_band_pass (p.fs, p.f, p.q, c));
        EXPECT_TRUE (stable (c));
        EXPECT_LT (magnitude (c, 0.0), 1e-9);
        EXPECT_NEAR (magnitude (c, w0), 1.0, 1e-5);

        // Bells and shelves start at 20 Hz; 10 Hz is only reached by the
        // second channel of a low cut.
        if (p.f < 20.0)
            continue;
        ASSERT_TRUE (design_matched_bell (p.fs, p.f, p.q, G, c));
        EXPECT_TRUE (stable (c));
        EXPECT_NEAR (db (magnitude (c, 0.0)), 0.0, 1e-3);
        EXPECT_NEAR (db (magnitude (c, w0)), p.gain_db, 1e-3);

        for (bool is_low : { true, false })
        {
            SCOPED_TRACE (is_low ? "low shelf" : "high shelf");
            ASSERT_TRUE (design_matched_shelf (p.fs, p.f, p.q, G, is_low, c));
            // Shelves are also inverted, so their zeros must be inside too.
            EXPECT_TRUE (stable (c));
            EXPECT_TRUE (minimum_phase (c));
            EXPECT_NEAR (db (magnitude (c, 0.0)), is_low ? p.gain_db : 0.0, 1e-2);
        }
    }
}

TEST (Filter_Design, ShelvesOfInverseGainsCancelAndZeroDecibelsIsUnity)
{
    for (const auto& p : design_grid())
    {
        if (p.f < 20.0)
            continue;
        SCOPED_TRACE (describe (p));
        const double G = std::pow (10.0, p.gain_db / 20.0);
        for (bool is_low : { true, false })
        {
            Biquad_Coefficients up, down;
            ASSERT_TRUE (design_matched_shelf (p.fs, p.f, p.q, G, is_low, up));
            ASSERT_TRUE (design_matched_shelf (p.fs, p.f, p.q, 1.0 / G, is_low, down));
            for (double w : { 0.0, 0.3 * w_of (p.f, p.fs), w_of (p.f, p.fs), 0.5 * PI, PI })
            {
                Biquad a, b;
                a.c = up;
                b.c = down;
                EXPECT_NEAR (std::abs (a.response (w) * b.response (w)), 1.0, 1e-3) << "w " << w;
            }
        }
    }

    for (const auto& p : design_grid())
    {
        if (p.gain_db != 0.0 || p.f < 20.0)
            continue;
        SCOPED_TRACE (describe (p));
        const auto unity = [&] (const Biquad_Coefficients& s) {
            for (double w : { 0.0, 0.5 * w_of (p.f, p.fs), w_of (p.f, p.fs), 0.5 * PI, PI })
                if (std::abs (magnitude (s, w) - 1.0) > 1e-4)
                    return false;
            return true;
        };
        Biquad_Coefficients c;
        ASSERT_TRUE (design_matched_bell (p.fs, p.f, p.q, 1.0, c));
        EXPECT_TRUE (unity (c));
        ASSERT_TRUE (design_matched_shelf (p.fs, p.f, p.q, 1.0, true, c));
        EXPECT_TRUE (unity (c));
        ASSERT_TRUE (design_matched_shelf (p.fs, p.f, p.q, 1.0, false, c));
        EXPECT_TRUE (unity (c));
    }
}

// A bilinear design warps toward the Nyquist frequency: a low-pass is exactly
// zero there and a high bell collapses to 0 dB. The matched designs follow the
// analogue prototype instead.
TEST (Filter_Design, MatchedDesignsFollowTheAnaloguePrototypeTowardNyquist)
{
    Biquad_Coefficients lp;
    ASSERT_TRUE (design_matched_low_pass (44100.0, 10000.0, 0.71f, lp));
    const double at_nyquist = magnitude (lp, PI);
    EXPECT_TRUE (std::isfinite (at_nyquist));
    EXPECT_GT (at_nyquist, 0.1);
    const auto juce_lp = juce::dsp::IIR::Coefficients<float>::makeLowPass (44100.0, 10000.0, 0.71f);
    EXPECT_NEAR (std::abs (juce_lp->getMagnitudeForFrequency (22050.0, 44100.0)), 0.0, 1e-3);

    // +12 dB bell at 16 kHz, Q 1, 44.1 kHz against its analogue prototype.
    const double fs = 44100.0, f = 16000.0, q = 1.0, G = std::pow (10.0, 12.0 / 20.0);
    Biquad_Coefficients bell;
    ASSERT_TRUE (design_matched_bell (fs, f, q, G, bell));
    for (double fe : { 4000.0, 8000.0, 12000.0, 16000.0, 20000.0 })
    {
        const double x = fe / f;
        const double num = std::pow (1 - x * x, 2) + x * x * G / (q * q);
        const double den = std::pow (1 - x * x, 2) + x * x / (G * q * q);
        EXPECT_NEAR (db (magnitude (bell, w_of (fe, fs))), 10.0 * std::log10 (num / den), 0.7) << fe;
    }

    // Well below Nyquist the cuts follow the prototype of band_shape_response
    // (a squared magnitude for one stage).
    for (int shape : { 1, 5 })
        for (float fe : { 50.0f, 300.0f, 1000.0f, 3000.0f })
        {
            const float fc = 1000.0f, Q = 0.71f;
            Biquad_Coefficients c;
            ASSERT_TRUE (design_coeff (48000.0f, fc, Q, 1.0f, shape, c));
            const double v = band_shape_response (1.0f, fc, Q, shape, 48000.0, fe);
            EXPECT_NEAR (db (magnitude (c, w_of (fe, 48000.0))), 10.0 * std::log10 (v), 0.1) << shape << " " << fe;
        }
}

TEST (Filter_Design, ResonantShelfNearNyquistIsMatchedAtNyquist)
{
    struct Case
    {
        double fs, f, Q, gain_db;
        std::vector<double> matched_angles;
    };
    // Overshoot above Nyquist: the upper matching angle is clamped to pi.
    const Case cases[] { { 44100.0, 19000.0, 40.0, -6.0, { PI } } };
    for (const auto& k : cases)
        for (bool is_low : { true, false })
        {
            SCOPED_TRACE (std::to_string (k.f) + (is_low ? " low" : " high"));
            const double g = std::pow (10.0, k.gain_db / 20.0);
            Biquad_Coefficients c;
            ASSERT_TRUE (design_matched_shelf (k.fs, k.f, k.Q, g, is_low, c));
            for (double w : k.matched_angles)
                EXPECT_NEAR (magnitude (c, w) * magnitude (c, w), shelf_target_power (k.fs, k.f, k.Q, g, is_low, w), 1e-6) << w;
        }

    // With both extremes above Nyquist the band itself is above it: the
    // matched poles would alias, and the section is the warped prototype,
    // exact at 0 Hz and nowhere more than 1 dB above the target below Nyquist.
    for (bool is_low : { true, false })
    {
        SCOPED_TRACE (is_low ? "28 kHz low" : "28 kHz high");
        const double fs = 44100.0, f = 28000.0, Q = 40.0, g = std::pow (10.0, -6.0 / 20.0);
        Biquad_Coefficients c;
        ASSERT_TRUE (design_matched_shelf (fs, f, Q, g, is_low, c));
        EXPECT_TRUE (stable (c));
        EXPECT_NEAR (magnitude (c, 0.0) * magnitude (c, 0.0), shelf_target_power (fs, f, Q, g, is_low, 0.0), 1e-9);
        for (double w = 0.01; w <= PI; w += 0.01)
            EXPECT_LE (db (magnitude (c, w) * magnitude (c, w) / shelf_target_power (fs, f, Q, g, is_low, w)), 1.0) << w;
    }
}

// Low shelves down to 20 Hz at oversampled rates put poles and zeros within
// 1e-4 of z = 1. Plateau and midpoint must still be those of the prototype
// band_shape_response describes, and the shape in between must follow the
// design's own analogue target (band_shape_response is only equal to it at
// those points).
TEST (Filter_Design, ShelvesFollowThePrototypeAtEveryWorkingRate)
{
    for (double fs : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0, 705600.0, 768000.0 })
        for (double f : { 20.0, 25.0, 30.0, 40.0, 50.0, 100.0, 200.0, 5000.0, 10000.0, 16000.0, 20000.0 })
        {
            // Near the top the matched design is exact only at its matching
            // angles; the table covers it where the rate leaves room.
            if (f > 0.1 * fs)
                continue;
            const double w0 = w_of (f, fs);
            for (double Q : { 0.025, 0.1, 0.5, 0.71, 2.0, 10.0, 40.0 })
                for (double gain_db : { -30.0, -12.0, -6.0, -1.0, 1.0, 6.0, 12.0, 30.0 })
                    for (bool is_low : { true, false })
                    {
                        SCOPED_TRACE (describe ({ fs, f, Q, gain_db }) + (is_low ? " low" : " high"));
                        const double g = std::pow (10.0, gain_db / 20.0);
                        Biquad_Coefficients c;
                        ASSERT_TRUE (design_matched_shelf (fs, f, Q, g, is_low, c));
                        EXPECT_TRUE (stable (c));
                        EXPECT_TRUE (minimum_phase (c));
                        const int shape = is_low ? Band_Shape::low_shelf : Band_Shape::high_shelf;
                        const auto prototype_db = [&] (double fe) {
                            return db (band_shape_response ((float) g, (float) f, (float) Q, shape, fs, (float) fe));
                        };
                        EXPECT_NEAR (db (magnitude (c, 0.0)), prototype_db (0.0), 0.05);
                        EXPECT_NEAR (db (magnitude (c, w0)), prototype_db (f), 0.05);
                        // The far plateau, where there is one: Q 0.025 spreads
                        // the shelf over the whole band.
                        if (f <= 200.0 && Q >= 0.1)
                            EXPECT_NEAR (db (magnitude (c, PI)), prototype_db (0.5 * fs), 0.05);
                        for (double r : { 0.25, 0.5, 0.7, 1.4, 2.0, 4.0 })
                            if (r * w0 <= 0.2 * PI)
                                EXPECT_NEAR (db (magnitude (c, r * w0)),
                                             10.0 * std::log10 (shelf_target_power (fs, f, Q, g, is_low, r * w0)), 0.05)
                                    << "at " << r << " f";
                    }
        }
}

// Where the plain solve is accurate its sections are kept as they were.
TEST (Filter_Design, ShelfSectionsAtHostRatesAreKept)
{
    struct Case
    {
        double fs, f, Q, gain_db;
        bool is_low;
        Biquad_Coefficients expected;
    };
    const Case cases[] {
        { 48000.0, 1000.0, 0.71, 6.0, true, { 0x1.0857a4358e024p+0, -0x1.d6d75b482edd8p+0, 0x1.a876970f5cp-1, -0x1.d845b82b2e12ap+0, 0x1.b64a80e20cdbep-1 } },
        { 44100.0, 20.0, 0.71, -12.0, false, { 0x1.0194f4137fca7p-2, -0x1.00d9a80a4e20dp-1, 0x1.001f6cb75ff89p-2, -0x1.ff4569b0290c1p+0, 0x1.fe8b5bbb73ebep-1 } },
        { 96000.0, 100.0, 2.0, 30.0, true, { 0x1.01616284d99cp+0, -0x1.ff5ca6c3a0811p+0, 0x1.fc16120317477p-1, -0x1.ff6793ba98413p+0, 0x1.fed026c3d3426p-1 } },
        { 192000.0, 20.0, 0.71, -6.0, true, { 0x1.ffeaf90e4cb17p-1, -0x1.ffb80bc03140dp+0, 0x1.ff85289da6d93p-1, -0x1.ffb80dd1cb705p+0, 0x1.ff702fee6340fp-1 } },
        { 176400.0, 5000.0, 10.0, 12.0, false, { 0x1.efdf732547714p+1, -0x1.e08c16827437cp+2, 0x1.d8e8fc434fe89p+1, -0x1.d9839dd1fa607p+0, 0x1.d1c84532b069ep-1 } },
        { 44100.0, 19000.0, 40.0, -6.0, true, { 0x1.c942f8ba01275p-2, 0x1.d9c7b64b7c6ebp-2, 0x1.29f76b8f32ad8p-2, 0x1.245d4f06886a8p+0, 0x1.02bc5f9e1cd68p-2 } },
        { 48000.0, 16000.0, 0.025, -30.0, false, { 0x1.c7c6d535ea61dp-3, -0x1.b05fc7d879ae1p-4, -0x1.23531665e79fdp-8, -0x1.c70bc32d5e37dp-1, 0x1.55b2a5fb968b7p-10 } },
        { 768000.0, 200.0, 0.5, 18.0, true, { 0x1.0061b9ecfc59cp+0, -0x1.ff9471c8b5f9fp+0, 0x1.fe666cb315f34p-1, -0x1.ff949a12b4aa4p+0, 0x1.ff2953feab8bbp-1 } },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (describe ({ k.fs, k.f, k.Q, k.gain_db }) + (k.is_low ? " low" : " high"));
        Biquad_Coefficients c;
        ASSERT_TRUE (design_matched_shelf (k.fs, k.f, k.Q, std::pow (10.0, k.gain_db / 20.0), k.is_low, c));
        EXPECT_DOUBLE_EQ (c.b0, k.expected.b0);
        EXPECT_DOUBLE_EQ (c.b1, k.expected.b1);
        EXPECT_DOUBLE_EQ (c.b2, k.expected.b2);
        EXPECT_DOUBLE_EQ (c.a1, k.expected.a1);
        EXPECT_DOUBLE_EQ (c.a2, k.expected.a2);
    }
}

// A shelf gliding through the low band at an oversampled rate changes
// smoothly: no step where the design changes its solve, no collapse of the
// solve at the lowest frequencies.
TEST (Filter_Design, ShelfGlidesSmoothlyThroughTheLowBand)
{
    for (double fs : { 352800.0, 768000.0 })
        for (double Q : { 0.5, 0.71, 2.0 })
            for (double gain_db : { -12.0, 12.0 })
                for (bool is_low : { true, false })
                {
                    SCOPED_TRACE (describe ({ fs, 0.0, Q, gain_db }) + (is_low ? " low" : " high"));
                    const double g = std::pow (10.0, gain_db / 20.0);
                    double previous[3] {};
                    double largest_step = 0.0;
                    // Steps of 1e-4 octave from 20 to 80 Hz.
                    for (double f = 20.0; f < 80.0; f *= 1.00007)
                    {
                        Biquad_Coefficients c;
                        ASSERT_TRUE (design_matched_shelf (fs, f, Q, g, is_low, c));
                        const double now[3] { db (magnitude (c, 0.0)), db (magnitude (c, w_of (30.0, fs))), db (magnitude (c, w_of (60.0, fs))) };
                        for (int j = 0; j < 3 && f > 20.0; ++j)
                            largest_step = std::max (largest_step, std::abs (now[j] - previous[j]));
                        std::copy (now, now + 3, previous);
                    }
                    EXPECT_LT (largest_step, 0.01);
                }
}

TEST (Filter_Design, ShapeCodesSelectTheirDesigns)
{
    const float fs = 48000.0f, f = 2000.0f, q = 0.9f, g = 2.0f;
    const auto design = [&] (int shape, float freq = 2000.0f) {
        Biquad_Coefficients c;
        EXPECT_TRUE (design_coeff (fs, freq, q, g, shape, c));
        return c;
    };
    Biquad_Coefficients expected;
    ASSERT_TRUE (design_matched_high_pass (fs, f, q, expected));
    EXPECT_EQ (design (0), expected);
    EXPECT_EQ (design (1), expected);
    ASSERT_TRUE (design_matched_shelf (fs, f, q, g, true, expected));
    EXPECT_EQ (design (2), expected);
    ASSERT_TRUE (design_matched_bell (fs, f, q, g, expected));
    EXPECT_EQ (design (3), expected);
    ASSERT_TRUE (design_matched_shelf (fs, f, q, g, false, expected));
    EXPECT_EQ (design (4), expected);
    ASSERT_TRUE (design_matched_low_pass (fs, f, q, expected));
    EXPECT_EQ (design (5), expected);
    EXPECT_EQ (design (6), expected);

    // Any other code is the cookbook peaking section; below 2 Hz it is
    // designed at 2 Hz.
    for (int shape : { 7, -1, 100 })
    {
        const auto c = design (shape);
        const auto reference = juce::dsp::IIR::Coefficients<float>::makePeakFilter (fs, f, q, g);
        const auto* r = reference->getRawCoefficients();
        EXPECT_NEAR (c.b0, r[0], 1e-6);
        EXPECT_NEAR (c.b1, r[1], 1e-6);
        EXPECT_NEAR (c.b2, r[2], 1e-6);
        EXPECT_NEAR (c.a1, r[3], 1e-6);
        EXPECT_NEAR (c.a2, r[4], 1e-6);
    }
    EXPECT_EQ (design (7, 0.0f), design (7, 2.0f));

    // The reference-counted form carries the same section.
    const auto ptr = make_coeff (fs, f, q, g, 3);
    ASSERT_NE (ptr, nullptr);
    ASSERT_TRUE (design_matched_bell (fs, f, q, g, expected));
    EXPECT_NEAR (ptr->getRawCoefficients()[0], expected.b0, 1e-6);
    EXPECT_NEAR (ptr->getRawCoefficients()[4], expected.a2, 1e-6);
}

TEST (Filter_Design, InvalidInputsLeaveThePreviousSection)
{
    Biquad_Coefficients previous;
    ASSERT_TRUE (design_matched_bell (48000.0, 1000.0, 1.0, 2.0, previous));
    auto c = previous;
    EXPECT_FALSE (design_matched_shelf (48000.0, 1000.0, 1.0, 0.0, true, c));
    EXPECT_FALSE (design_matched_shelf (48000.0, 1000.0, 1.0, std::nan (""), false, c));
    EXPECT_FALSE (design_matched_bell (48000.0, 1000.0, 1.0, 0.0, c));
    EXPECT_FALSE (design_matched_low_pass (48000.0, 0.0, 1.0, c));
    EXPECT_FALSE (design_matched_high_pass (48000.0, 1000.0, 0.0, c));
    EXPECT_EQ (c, previous);
}

TEST (Filter_Design, BandShapeResponseAtItsDefiningPoints)
{
    const double fs = 48000.0;
    const float f = 1000.0f, q = 0.8f;
    for (float g : { 0.1f, 0.5f, 1.0f, 2.0f, 8.0f })
    {
        SCOPED_TRACE (g);
        EXPECT_NEAR (band_shape_response (g, f, q, 3, fs, f), g, 1e-5f * g);
        EXPECT_NEAR (band_shape_response (g, f, q, 3, fs, 10.0f), 1.0f, 1e-3f);
        EXPECT_NEAR (band_shape_response (g, f, q, 2, fs, 1.0f), g, 1e-4f * g);
        EXPECT_NEAR (band_shape_response (g, f, q, 2, fs, 40000.0f), 1.0f, 2e-3f);
        EXPECT_NEAR (band_shape_response (g, f, q, 4, fs, 1.0f), 1.0f, 1e-4f);
        EXPECT_NEAR (band_shape_response (g, f, q, 4, fs, 40000.0f), g, 2e-3f * g);
        EXPECT_EQ (band_shape_response (g, f, q, 7, fs, f), 1.0f);
        EXPECT_EQ (band_shape_response (g, f, q, -1, fs, f), 1.0f);
    }
    for (int shape : { 0, 1, 5, 6 })
        EXPECT_NEAR (band_shape_response (1.0f, f, q, shape, fs, f), q * q, 1e-5f) << shape;
    EXPECT_LT (band_shape_response (1.0f, f, q, 1, fs, 20.0f), 1e-5f);
    EXPECT_LT (band_shape_response (1.0f, f, q, 5, fs, 20000.0f), 1e-4f);
}

TEST (Filter_Design, TwentyFourDecibelQMapping)
{
    // Q 0.70711 gives exactly the fourth-order Butterworth pair; the default
    // 0.71 moves the first stage to 1.3119.
    EXPECT_NEAR (EQ_Scale::q1_of_q (0.70711f), 1.306563f, 2e-5f);
    EXPECT_NEAR (EQ_Scale::q1_of_q (0.71f), 1.3119f, 1e-4f);
    EXPECT_NEAR (EQ_Scale::q1_of_q (1.41422f), 2.0f * 1.306563f, 1e-4f);
}

/*
 * Holds the auto-gain calculation against references computed separately, following its three
 * stages: a band's response at one frequency, the mean of that response over the logarithmic axis,
 * and the factor derived from the mean. One test compares with the point-by-point formulas in
 * `plain`, including the number of evaluations; another compares with a dense Simpson integral.
 * The remaining tests pin down the direction and exponents of the factor and the limits of the
 * refinement.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/Auto_Gain.h"

namespace
{
// The band's response on the logarithmic axis, as the editor's curves see it.
double response_at (float gain, float freq, float q, int shape, double rate, double x)
{
    // Maps x from 0 to 1 onto 20 Hz to 20 kHz, since 2^9.965784 is about 1000; x = 0.5 gives about
    // 632 Hz.
    const float fe = 20.0f * std::exp2 (9.965784f * (float) x);
    // A 24 dB shape is the product of two sections: one has a fixed Q of 0.5411961, the other a Q
    // derived from the band's.
    if (Band_Shape::is_24db (shape))
        return band_shape_response (gain, freq, EQ_Scale::q1_of_q (q), shape, rate, fe)
               * band_shape_response (gain, freq, 0.5411961f, shape, rate, fe);
    return band_shape_response (gain, freq, q, shape, rate, fe);
}

// Independent reference: composite Simpson over 200000 intervals.
double dense_mean (float gain, float freq, float q, int shape, double rate)
{
    // Simpson's rule needs an even number of intervals. The weights add up to 2 + 4 * 100000 + 2 *
    // 99999 = 600000 = 3n, so a constant response of 1 gives exactly the mean 1.
    const int n = 200000;
    double sum = response_at (gain, freq, q, shape, rate, 0.0) + response_at (gain, freq, q, shape, rate, 1.0);
    for (int i = 1; i < n; ++i)
        sum += (i % 2 ? 4.0 : 2.0) * response_at (gain, freq, q, shape, rate, (double) i / n);
    return sum / (3.0 * n);
}

// The mapping from mean to factor written out independently.
double expected_factor (double mean, int shape)
{
    double u = mean;
    if (Band_Shape::is_cut (shape))
    {
        const double weight = Band_Shape::is_24db (shape) ? 0.4 : 0.65;
        // Amounts to mean^weight. For a 24 dB cut with mean 0.1, u = 0.1^0.4 = 0.398, r = 2.51 and
        // the factor is 2.51^0.6 = 1.74.
        u = std::pow (10.0, weight * 20.0 * std::log10 (mean) / 20.0);
    }
    const double r = 1.0 / u;
    // Attenuation takes the square root and make-up gain the power 0.6. A mean of 4 in a shape
    // that isn't a cut gives r = 0.25 and a factor of 0.5.
    return r < 1.0 ? std::sqrt (r) : std::pow (r, 0.6);
}

// Plain transcription of the prototype, the integration and the mapping,
// evaluated point by point, as the reference for the batched evaluation.
namespace plain
{
// Works in float like the code under test. At fe = f the bell, shape 3, reduces to A * A = g.
// Shape 2 tends to g far below f and to 1 far above it, and shape 4 does the reverse. Numbers
// outside 0 to 6 give a flat 1.
float response (float g, float f, float Q, int shape, double fs, float fe)
{
    const float w = (float) (2.0 * M_PI * f / fs);
    const float x = (float) (2.0 * M_PI * fe / fs);
    const float W = w * w, X = x * x;
    const float den = W * W + W * (1.0f / (Q * Q) - 2.0f) * X + X * X;
    const float A = std::sqrt (g);
    // The shelves use a remapped Q. At Q = 0.7071 it is unchanged, 1 / q² is 2 and k vanishes.
    const float q = (float) (std::sqrt (Q * 1.4142135623730951) / 1.4142135623730951);
    const float k = std::sqrt (A) * W * (1.0f / (q * q) - 2.0f);
    const float S = (A * (W * W) + k * X + X * X) / (W * W + A * (X * X) + k * X);
    switch (shape)
    {
        case 0: case 1: return X * X / den;
        case 2: return A * S;
        case 3: return (W * W + W * (A / (Q * Q) - 2.0f) * X + X * X) / (W * W + W * (1.0f / (A * (Q * Q)) - 2.0f) * X + X * X);
        case 4: return A / S;
        case 5: case 6: return W * W / den;
        default: return 1.0f;
    }
}

double y (float g, float f, float Q, int shape, double fs, double x)
{
    const float fe = 20.0f * std::exp2 (9.965784f * (float) x);
    if (shape == 0 || shape == 6)
    {
        // Puts Q on a logarithmic scale where 0.025 is 0 and 40 is 1, as log2 (1600) is 10.643856.
        // A Q that isn't positive is placed at 0 instead of reaching the logarithm.
        const float n = Q > 0.0f ? std::log2 (Q / 0.025f) / 10.643856f : 0.0f;
        const float q1 = (float) (0.025 * std::exp2 ((first_q_24dB_nom + (n - ini_q_nom)) * 10.643856));
        return response (g, f, q1, shape, fs, fe) * response (g, f, 0.5411961f, shape, fs, fe);
    }
    return response (g, f, Q, shape, fs, fe);
}

// Trapezoid rule with repeated halving. For v = x², one interval gives 0.5, two give 0.375 and
// four give 0.34375, approaching 1/3. `calls` counts the evaluations, which lets the test compare
// refinement depth.
double mean (float g, float f, float Q, int shape, double fs, int& calls)
{
    auto v = [&] (double x) { return y (g, f, Q, shape, fs, x); };
    const double y0 = v (0.0), y1 = v (1.0), ym = v (0.5);
    calls = 3;
    double T = (y0 + y1) / 2, S = (std::abs (y0) + std::abs (y1)) / 2;
    const double T2 = T / 2 + ym / 2;
    S = S / 2 + std::abs (ym) / 2;
    double d = std::abs (T - T2);
    T = T2;
    for (int i = 2;; ++i)
    {
        // Levels 2 to 4 run unconditionally, so a chance agreement of coarse estimates can't end
        // the loop early. After that it stops once the last change is within 1e-6 of the mean
        // magnitude S, or after level 11 with 2048 intervals.
        if (i >= 5 && (i > 11 || d <= 1e-6 * S))
            break;
        const int n = 1 << i;
        const double h = 1.0 / n;
        double sum = 0.0, abs_sum = 0.0;
        // Only odd j are new points; the even ones belong to earlier levels and are already
        // contained in T.
        for (int j = 1; j < n; j += 2, ++calls)
        {
            const double value = v (j * h);
            sum += value;
            abs_sum += std::abs (value);
        }
        const double next = T / 2 + h * sum;
        S = S / 2 + h * abs_sum;
        d = std::abs (next - T);
        T = next;
    }
    return T;
}

float factor (double M, int shape)
{
    float u = (float) M;
    if (shape == 0 || shape == 1 || shape == 5 || shape == 6)
    {
        // The level has a floor of -100 dB, which also covers a mean of 0. A 24 dB cut then gets v
        // = -40, u = 0.01 and a factor of 100^0.6 = 15.8, not infinity.
        const float m = M > 0.0 ? std::max (-100.0f, 20.0f * std::log10 ((float) M)) : -100.0f;
        const float v = (shape == 0 || shape == 6 ? 0.4f : 0.65f) * m;
        u = v > -100.0f ? std::pow (10.0f, v / 20.0f) : 0.0f;
    }
    const float r = 1.0f / u;
    return r < 1.0f ? std::sqrt (r) : std::pow (r, 0.6f);
}
} // namespace plain

// Relative deviation of a from b; values that are not finite must agree
// exactly.
double deviation (double a, double b)
{
    // Equality is tested first so that two zeros or two equal infinities count as a match rather
    // than giving NaN in the division.
    if (a == b || (std::isnan (a) && std::isnan (b)))
        return 0.0;
    // Returns infinity, not NaN: std::max in the test would pass over a NaN and hide the mismatch.
    if (! std::isfinite (a) || ! std::isfinite (b))
        return INFINITY;
    return std::abs (a / b - 1.0);
}
} // namespace

// The batched evaluation reorganises the work only: responses, means,
// refinement depth and factors must be those of the point-by-point formulas.
TEST (Auto_Gain, BatchedEvaluationMatchesThePlainFormulas)
{
    double worst_response = 0.0, worst_mean = 0.0, worst_factor = 0.0;
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int shape = -1; shape <= 7; ++shape)
            for (float db : { -24.0f, -6.0f, 0.0f, 6.0f, 18.0f })
                for (float f : { 20.0f, 95.0f, 700.0f, 4000.0f, 15000.0f, 23000.0f })
                    for (float q : { 0.025f, 0.3f, 0.70711f, 2.5f, 40.0f })
                    {
                        const float g = std::pow (10.0f, db / 20.0f);
                        for (float fe : { 20.0f, 333.0f, 5000.0f, 19999.998f })
                        {
                            const double r = plain::response (g, f, q, shape, rate, fe);
                            worst_response = std::max (worst_response, deviation (band_shape_response (g, f, q, shape, rate, fe), r));
                        }
                        int calls = 0, plain_calls = 0;
                        const double reference = plain::mean (g, f, q, shape, rate, plain_calls);
                        const double m = auto_gain_mean (g, f, q, shape, rate, &calls);
                        // Equal counts mean that both integrations stopped at the same level,
                        // which a comparison of the means alone would not show.
                        ASSERT_EQ (calls, plain_calls) << "shape " << shape << " f " << f << " q " << q << " rate " << rate;
                        worst_mean = std::max (worst_mean, deviation (m, reference));
                        worst_factor = std::max (worst_factor, deviation (calc_auto_gain (g, f, q, shape, rate), plain::factor (reference, shape)));
                    }
    EXPECT_LE (worst_response, 1e-6);
    EXPECT_LE (worst_mean, 1e-6);
    EXPECT_LE (worst_factor, 1e-6);
}

TEST (Auto_Gain, MeanAndFactorMatchADenseIntegration)
{
    struct Case
    {
        float gain_db, freq, q;
        int shape;
    };
    // The cut shapes 0, 1, 5 and 6 have a gain of 0 dB because their response doesn't depend on
    // it.
    const Case cases[] {
        { 12.0f, 1000.0f, 0.71f, 3 },  { -12.0f, 1000.0f, 0.71f, 3 }, { 6.0f, 100.0f, 3.0f, 3 },
        { -18.0f, 8000.0f, 2.0f, 3 },  { 12.0f, 200.0f, 0.71f, 2 },   { -9.0f, 200.0f, 1.5f, 2 },
        { 12.0f, 5000.0f, 0.71f, 4 },  { -6.0f, 3000.0f, 0.4f, 4 },   { 0.0f, 300.0f, 0.71f, 0 },
        { 0.0f, 80.0f, 0.71f, 1 },     { 0.0f, 6000.0f, 0.71f, 5 },   { 0.0f, 12000.0f, 1.2f, 6 },
        { 0.0f, 2000.0f, 0.5f, 1 },    { 0.0f, 400.0f, 2.0f, 6 },
    };
    for (double rate : { 48000.0, 192000.0 })
        for (const auto& k : cases)
        {
            SCOPED_TRACE ("shape " + std::to_string (k.shape) + " f " + std::to_string (k.freq) + " rate " + std::to_string (rate));
            const float g = std::pow (10.0f, k.gain_db / 20.0f);
            const double reference = dense_mean (g, k.freq, k.q, k.shape, rate);
            const double mean = auto_gain_mean (g, k.freq, k.q, k.shape, rate);
            EXPECT_NEAR (mean / reference, 1.0, 1e-5);
            EXPECT_NEAR (calc_auto_gain (g, k.freq, k.q, k.shape, rate) / expected_factor (reference, k.shape), 1.0, 1e-5);
        }
}

TEST (Auto_Gain, FactorDirection)
{
    const double rate = 48000.0;
    // Flat bands need no compensation.
    EXPECT_EQ (calc_auto_gain (1.0f, 1000.0f, 0.71f, 3, rate), 1.0f);
    EXPECT_EQ (calc_auto_gain (1.0f, 100.0f, 0.71f, 2, rate), 1.0f);
    EXPECT_EQ (calc_auto_gain (4.0f, 1000.0f, 0.71f, 7, rate), 1.0f);

    // A +12 dB bell is compensated by the square root of its inverse mean, so
    // both channels of stereo mode 0 together undo the mean.
    const float boost = std::pow (10.0f, 0.6f);
    const double m = auto_gain_mean (boost, 1000.0f, 0.71f, 3, rate);
    EXPECT_GT (m, 1.0);
    const float f = calc_auto_gain (boost, 1000.0f, 0.71f, 3, rate);
    EXPECT_NEAR (f * f, 1.0 / m, 1e-6);

    // Cuts are made up for; a 24 dB cut counts with less of its attenuation.
    const double m12 = auto_gain_mean (1.0f, 300.0f, 0.71f, 1, rate);
    const float f12 = calc_auto_gain (1.0f, 300.0f, 0.71f, 1, rate);
    EXPECT_LT (m12, 1.0);
    EXPECT_GT (f12, 1.0f);
    // The factor of a cut is (m^-0.65)^0.6, so its logarithm is linear in that of the mean, and
    // both exponents are checked at once. The 24 dB case below has 0.4 in place of 0.65.
    EXPECT_NEAR (std::log (f12), 0.6 * 0.65 * -std::log (m12), 1e-5);
    const double m24 = auto_gain_mean (1.0f, 300.0f, 0.71f, 0, rate);
    EXPECT_NEAR (std::log (calc_auto_gain (1.0f, 300.0f, 0.71f, 0, rate)), 0.6 * 0.4 * -std::log (m24), 1e-5);
}

TEST (Auto_Gain, RefinementRunsBetweenSixteenAndTwoThousandFortyEightIntervals)
{
    int calls = 0;
    EXPECT_DOUBLE_EQ (trapezoid_mean ([] (double) { return 2.0; }, &calls), 2.0);
    EXPECT_EQ (calls, 17); // 3 + 2 + 4 + 8: levels 2 to 4 always run

    // A straight line is exact from the first estimate, yet the minimum number of levels still
    // applies.
    EXPECT_NEAR (trapezoid_mean ([] (double x) { return x; }, &calls), 0.5, 1e-15);
    EXPECT_EQ (calls, 17);

    // A response that never settles stops at 2048 intervals.
    trapezoid_mean ([] (double x) { return std::sin (5000.0 * x) + 1.0; }, &calls);
    // 2048 intervals have 2049 end points. The sine makes about 796 cycles over the range, fewer
    // than three intervals per cycle even at the finest level.
    EXPECT_EQ (calls, 2049);
}

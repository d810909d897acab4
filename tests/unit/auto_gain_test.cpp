#include <gtest/gtest.h>

#include <cmath>

#include "dsp/Auto_Gain.h"

namespace
{
// The band's response on the logarithmic axis, as the editor's curves see it.
double response_at (float gain, float freq, float q, int shape, double rate, double x)
{
    // The unit interval spans 20 Hz to about 20 kHz, since 2^9.965784 is about 1000; x = 0.5 lands
    // near 632 Hz.
    const float fe = 20.0f * std::exp2 (9.965784f * (float) x);
    // A 24 dB shape is the product of two sections: one follows the band's q, the other keeps a
    // fixed q.
    if (Band_Shape::is_24db (shape))
        return band_shape_response (gain, freq, EQ_Scale::q1_of_q (q), shape, rate, fe)
               * band_shape_response (gain, freq, 0.5411961f, shape, rate, fe);
    return band_shape_response (gain, freq, q, shape, rate, fe);
}

// Independent reference: composite Simpson over 200000 intervals.
double dense_mean (float gain, float freq, float q, int shape, double rate)
{
    // Simpson's rule needs an even count. Interior points weigh 4 at odd i and 2 at even i, the
    // two ends weigh 1, and the step 1/n gives the divisor 3n.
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
        u = std::pow (10.0, weight * 20.0 * std::log10 (mean) / 20.0);
    }
    const double r = 1.0 / u;
    return r < 1.0 ? std::sqrt (r) : std::pow (r, 0.6);
}
} // namespace

TEST (Auto_Gain, MeanAndFactorMatchADenseIntegration)
{
    struct Case
    {
        float gain_db, freq, q;
        int shape;
    };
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
            // The expected factor comes from the dense reference, not from `mean`, so an error in
            // the integration cannot cancel out here.
            EXPECT_NEAR (calc_auto_gain (g, k.freq, k.q, k.shape, rate) / expected_factor (reference, k.shape), 1.0, 1e-5);
        }
}

TEST (Auto_Gain, FactorDirection)
{
    const double rate = 48000.0;
    // Flat bands need no compensation.
    EXPECT_EQ (calc_auto_gain (1.0f, 1000.0f, 0.71f, 3, rate), 1.0f);
    EXPECT_EQ (calc_auto_gain (1.0f, 100.0f, 0.71f, 2, rate), 1.0f);
    // Shape 7 ignores its gain of 4, so the factor must still be exactly 1.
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
    // The mean is below 1, so the exponent 0.6 applies, and in logarithms it multiplies the 12 dB
    // weight 0.65.
    EXPECT_NEAR (std::log (f12), 0.6 * 0.65 * -std::log (m12), 1e-5);
    const double m24 = auto_gain_mean (1.0f, 300.0f, 0.71f, 0, rate);
    EXPECT_NEAR (std::log (calc_auto_gain (1.0f, 300.0f, 0.71f, 0, rate)), 0.6 * 0.4 * -std::log (m24), 1e-5);
}

TEST (Auto_Gain, RefinementRunsBetweenSixteenAndTwoThousandFortyEightIntervals)
{
    int calls = 0;
    EXPECT_DOUBLE_EQ (trapezoid_mean ([] (double) { return 2.0; }, &calls), 2.0);
    EXPECT_EQ (calls, 17); // 3 + 2 + 4 + 8: levels 2 to 4 always run

    EXPECT_NEAR (trapezoid_mean ([] (double x) { return x; }, &calls), 0.5, 1e-15);
    // The same variable reads 17 again, so the count is set afresh by a call rather than
    // accumulated. A straight line, like a constant, is integrated exactly by trapezoids.
    EXPECT_EQ (calls, 17);

    // A response that never settles stops at 2048 intervals.
    trapezoid_mean ([] (double x) { return std::sin (5000.0 * x) + 1.0; }, &calls);
    // The sine has about 796 periods in the interval, under three points each even at the finest
    // level. Levels 2 to 11 add 2046 points to the first 3.
    EXPECT_EQ (calls, 2049);
}

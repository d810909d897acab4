/*
 * Measures Clip_Processor, Tape_Processor and Tube_Processor on their own, outside the module.
 * make() seeds a processor and sets its rate, run() drives it with a function of the sample index,
 * and amplitude_at and peak_of reduce the output to numbers. small_signal_gain and harmonics build
 * on these for gain, frequency response and distortion, each on a freshly made processor. Clip,
 * tape and tube have tests for their own behaviour, and a typed suite then puts all three through
 * the same checks of stability, silence and seeding.
 */
#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <vector>

#include "dsp/Clip_Processor.h"
#include "dsp/Tape_Processor.h"
#include "dsp/Tube_Processor.h"

namespace
{
constexpr std::uint32_t SEED_L = 0x2545f491u;
constexpr std::uint32_t SEED_R = 0x9e3779b9u;
// Dither adds about one float step; silence in gives well under -130 dBFS out.
constexpr double SILENCE_CEILING = 2.0e-7;
// An odd-symmetric shape leaves the 2nd harmonic at numerical noise.
constexpr double ODD_SHAPE_H2_DBC = -140.0;

template <typename P>
P make (double rate)
{
    P p;
    p.reset (SEED_L, SEED_R);
    p.set_sample_rate (rate);
    return p;
}

using Signal = std::function<float (int)>;

// Runs both channels (same signal) through the processor in 512-sample blocks
// and returns channel 0.
template <typename P>
std::vector<double> run (P& p, const Signal& signal, int total)
{
    // The processor keeps its state after run returns, so a second run continues from it, although
    // the sample index given to the signal starts again at 0.
    juce::AudioBuffer<float> b (2, 512);
    std::vector<double> out;
    out.reserve ((size_t) total);
    for (int t = 0; t < total; t += 512)
    {
        const int n = std::min (512, total - t);
        // The signal is called twice per index. For a pure function both channels match, while one
        // with state, such as the random signal further down, gives each channel its own values.
        for (int i = 0; i < n; ++i)
            b.setSample (0, i, signal (t + i)), b.setSample (1, i, signal (t + i));
        juce::dsp::AudioBlock<float> block (b);
        auto sub = block.getSubBlock (0, (size_t) n);
        p.processReplacing (sub);
        for (int i = 0; i < n; ++i)
            out.push_back (b.getSample (0, i));
    }
    return out;
}

Signal sine (double rate, double freq, double amplitude)
{
    return [=] (int i) { return (float) (amplitude * std::sin (2.0 * M_PI * freq * i / rate)); };
}

// Amplitude of the component at `freq` over a window holding whole periods.
double amplitude_at (const std::vector<double>& y, int start, int n, double freq, double rate)
{
    std::complex<double> sum = 0.0;
    for (int i = start; i < start + n; ++i)
        sum += y[(size_t) i] * std::polar (1.0, -2.0 * M_PI * freq * i / rate);
    return 2.0 * std::abs (sum) / n;
}

double peak_of (const std::vector<double>& y, int start)
{
    double p = 0.0;
    for (size_t i = (size_t) start; i < y.size(); ++i)
        p = std::max (p, std::abs (y[i]));
    return p;
}

double db (double ratio) { return 20.0 * std::log10 (ratio); }

// Small-signal (-60 dBFS) gain at `freq`: half a second to settle, one second measured.
template <typename P>
double small_signal_gain (double rate, double freq)
{
    auto p = make<P> (rate);
    const int n = (int) rate;
    const auto y = run (p, sine (rate, freq, 1.0e-3), n + n / 2);
    // A one-second window holds whole periods for a frequency that is a whole number of hertz, so
    // callers should pass such values.
    return amplitude_at (y, n / 2, n, freq, rate) / 1.0e-3;
}

struct Harmonics
{
    double h2_dbc, h3_dbc, peak;
};

// A tone whose period is an even number of samples, so that no alias of an
// odd harmonic can land on the 2nd harmonic at any of the rates.
template <typename P>
Harmonics harmonics (double rate, double amplitude)
{
    // An alias shifts a harmonic by a multiple of the period or mirrors it, so with an even period
    // an odd harmonic stays odd. At 44.1 kHz the period is 2 * round(22.05) = 44 samples, or
    // 1002.3 Hz, where harmonic 43 folds onto 1 and 41 onto 3; with 45 samples, 43 would fold onto
    // 2.
    const int period = 2 * (int) std::lround (rate / 2000.0);
    const double freq = rate / period;
    auto p = make<P> (rate);
    const int settle = period * 200, window = period * 500;
    const auto y = run (p, sine (rate, freq, amplitude), settle + window);
    const double h1 = amplitude_at (y, settle, window, freq, rate);
    // The 1e-300 keeps the logarithm finite when the 2nd harmonic is exactly zero.
    return { db (amplitude_at (y, settle, window, 2.0 * freq, rate) / h1 + 1e-300),
             db (amplitude_at (y, settle, window, 3.0 * freq, rate) / h1), peak_of (y, settle) };
}

// ---------------------------------------------------------------- clip

struct Clip_Row
{
    double rate;
    bool filtered;
    double hf_deviation_db; // 20 kHz relative to 1 kHz, small signal
};

class Clip_Properties : public ::testing::TestWithParam<Clip_Row>
{
};

TEST_P (Clip_Properties, MeasuredAtRate)
{
    const auto row = GetParam();
    // Drive 0.75 blends the two shapers half and half: slope (1.2533 + 1.5708) / 2.
    const double g1k = small_signal_gain<Clip_Processor> (row.rate, 1000.0);
    EXPECT_NEAR (g1k, 1.4120552, 0.002);

    // Console type 2 puts the 23 kHz sections above Nyquist at 44.1 kHz.
    EXPECT_EQ (make<Clip_Processor> (row.rate).filters_active(), row.filtered);
    const double g20k = small_signal_gain<Clip_Processor> (row.rate, 20000.0);
    EXPECT_NEAR (db (g20k / g1k), row.hf_deviation_db, 0.05);

    const auto hot = harmonics<Clip_Processor> (row.rate, 4.0);
    EXPECT_LT (hot.peak, 0.95) << "a +12 dBFS sine stays below full scale";
    EXPECT_GT (hot.peak, 0.85);
    EXPECT_LT (hot.h2_dbc, ODD_SHAPE_H2_DBC);
    EXPECT_GT (hot.h3_dbc, -15.0);

    const auto moderate = harmonics<Clip_Processor> (row.rate, 0.5);
    EXPECT_LT (moderate.h2_dbc, ODD_SHAPE_H2_DBC);
    EXPECT_GT (moderate.h3_dbc, -40.0);
}

// 23 kHz lies between the Nyquist limits of 44.1 kHz (22.05 kHz) and 48 kHz (24 kHz), so the
// filter is off in the first row and on in the others. The rates are cast to int because a test
// name cannot contain a decimal point.
INSTANTIATE_TEST_SUITE_P (Rates, Clip_Properties,
                          ::testing::Values (Clip_Row { 44100.0, false, 0.0 }, Clip_Row { 48000.0, true, 0.247 },
                                             Clip_Row { 192000.0, true, 1.536 }),
                          [] (const auto& info) { return std::to_string ((int) info.param.rate); });

TEST (Clip_Processor, SlewBeyondTheThresholdMovesTheOutputByExactlyTheThreshold)
{
    // Console type 0 (threshold 0.33362176, cutoff above Nyquist: no filter).
    auto p = make<Clip_Processor> (44100.0);
    // Parameter 0 picks the console type, and with it both the slew threshold and the filter
    // cutoff.
    p.setParameter (0, 0.0f);
    ASSERT_DOUBLE_EQ (p.get_threshold(), 0.33362176);
    ASSERT_FALSE (p.filters_active());
    const auto step = [] (int i) { return i < 100 ? 0.0f : 0.5f; };
    const auto y = run (p, step, 200);
    // The shaped level of 0.5: the mean of both sine shapers.
    const double k = 0.5 * 1.2533141373155;
    const double shaped = 0.5 * (std::sin (k * k) / k) + 0.5 * std::sin (0.5 * 1.57079633);
    // The shaped level is about 0.659, a jump larger than the threshold, so sample 100 stops at
    // 0.3336. The remaining 0.325 is below the threshold, so sample 101 arrives.
    EXPECT_NEAR (y[100], 0.33362176, 1e-6) << "last value (silence) + threshold";
    EXPECT_NEAR (y[101], shaped, 1e-6);
    EXPECT_NEAR (y[199], shaped, 1e-6);

    // The default console type (threshold 0.849) lets the same step through at once.
    auto q = make<Clip_Processor> (44100.0);
    EXPECT_NEAR (run (q, step, 200)[100], shaped, 1e-6);
}

// ---------------------------------------------------------------- tape

class Tape_Properties : public ::testing::TestWithParam<double>
{
};

TEST_P (Tape_Properties, MeasuredAtRate)
{
    const double rate = GetParam();
    const double g1k = small_signal_gain<Tape_Processor> (rate, 1000.0);
    EXPECT_NEAR (g1k, 1.0, 0.01);

    // Head bump: a lift around 40 to 60 Hz, the dip above it, less at 20 Hz.
    struct Point
    {
        double freq, min_ratio, max_ratio;
    };
    // The bounds are ratios to the 1 kHz gain and the same for all three rates, so the bump has to
    // stay at its frequency in hertz when the rate changes.
    for (const auto& pt : { Point { 20.0, 0.5, 0.75 }, Point { 40.0, 1.35, 1.55 }, Point { 60.0, 1.3, 1.5 },
                            Point { 100.0, 0.4, 0.6 }, Point { 300.0, 0.9, 1.0 }, Point { 5000.0, 0.97, 1.03 } })
    {
        const double ratio = small_signal_gain<Tape_Processor> (rate, pt.freq) / g1k;
        EXPECT_GT (ratio, pt.min_ratio) << pt.freq << " Hz";
        EXPECT_LT (ratio, pt.max_ratio) << pt.freq << " Hz";
    }

    const auto hot = harmonics<Tape_Processor> (rate, 4.0);
    EXPECT_LT (hot.peak, 1.25) << "+12 dBFS in: the low band is held by the sine, the high band softened";
    EXPECT_GT (hot.peak, 1.0);
    EXPECT_LT (hot.h2_dbc, ODD_SHAPE_H2_DBC);
    EXPECT_GT (hot.h3_dbc, -15.0);

    const auto moderate = harmonics<Tape_Processor> (rate, 0.5);
    EXPECT_LT (moderate.h2_dbc, ODD_SHAPE_H2_DBC);
    EXPECT_GT (moderate.h3_dbc, -45.0);
}

INSTANTIATE_TEST_SUITE_P (Rates, Tape_Properties, ::testing::Values (44100.0, 48000.0, 192000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param); });

TEST (Tape_Processor, FlutterDelayIsDepthSamplesCappedAt498AndItsIndexNeverLeavesTheLines)
{
    struct Case
    {
        double rate;
        int expected_delay;
    };
    // p3 = 1 gives 50 x overallscale samples; at 16 x 48 kHz that is past the cap.
    for (const auto& c : { Case { 44100.0, 50 }, Case { 768000.0, 498 } })
    {
        // The scale is the rate over 44.1 kHz: 768000 / 44100 is about 17.4, so the depth would be
        // some 870 samples without the cap.
        auto p = make<Tape_Processor> (c.rate);
        p.setParameter (3, 1.0f);
        p.setParameter (4, 0.0f); // no speed: the phase stays at pi, the offset at the depth
        EXPECT_EQ (p.get_write_index(), 0);
        const int total = 2600;
        juce::AudioBuffer<float> b (2, 1);
        std::vector<double> y;
        for (int i = 0; i < total; ++i)
        {
            const float x = (i % 1200) == 0 ? 0.5f : 0.0f;
            b.setSample (0, 0, x);
            b.setSample (1, 0, x);
            juce::dsp::AudioBlock<float> block (b);
            p.processReplacing (block);
            y.push_back (b.getSample (0, 0));
            // The index counts down and wraps: 999 after the first sample, 0 after the thousandth.
            // One-sample blocks make it readable at every step.
            ASSERT_EQ (p.get_write_index(), (1000 - (i + 1) % 1000) % 1000) << "after sample " << i;
        }
        // Each impulse (at 0 and 1200, the second after a wrap) comes out late by the depth.
        for (int start : { 0, 1200 })
        {
            int at = start;
            // The search window of 1000 samples is longer than the largest delay and ends before
            // the next impulse, 1200 samples on, so the peak found belongs to this impulse.
            for (int i = start; i < start + 1000; ++i)
                if (std::abs (y[(size_t) i]) > std::abs (y[(size_t) at]))
                    at = i;
            EXPECT_EQ (at - start, c.expected_delay) << c.rate;
        }
    }
}

TEST (Tape_Processor, BiasCascadeLimitsSlewWhenOverBiasedAndSwallowsDetailWhenUnderBiased)
{
    const double rate = 44100.0;
    auto measure = [rate] (float p5, double freq, double amplitude) {
        auto p = make<Tape_Processor> (rate);
        p.setParameter (5, p5);
        const int n = (int) rate;
        const auto y = run (p, sine (rate, freq, amplitude), n + n / 2);
        return amplitude_at (y, n / 2, n, freq, rate) / amplitude;
    };
    // p5 = 0.5 is bias 0: the cascade is skipped.
    const double neutral_hf = measure (0.5f, 10000.0, 0.5);
    // The 10 kHz sine moves by up to 0.71 per sample, the 100 Hz one in the next check by about
    // 0.0007, so one limit can hold back the first and leave the second alone.
    EXPECT_LT (measure (0.75f, 10000.0, 0.5), 0.5 * neutral_hf) << "over-bias: slew limited";
    EXPECT_NEAR (measure (0.75f, 100.0, 0.05), measure (0.5f, 100.0, 0.05), 0.02) << "slow signals pass";
    // Here the signal moves by at most about 0.00014 per sample, small enough for the cascade to
    // hold the output back.
    EXPECT_LT (measure (0.25f, 1000.0, 1e-3), 0.1 * measure (0.5f, 1000.0, 1e-3)) << "under-bias: small steps cling";
}

TEST (Tape_Processor, InlineSineAndCosineMatchTheLibrary)
{
    double worst_sin = 0.0, worst_cos = 0.0;
    for (int i = 0; i <= 200000; ++i)
    {
        // One sweep of 200,001 points covers the three argument ranges; 7.9 runs past 2 pi + 1,
        // which is about 7.28.
        const double t = i / 200000.0;
        const double half = -1.57079633 + t * 2.0 * 1.57079633; // saturation arguments
        const double phase = t * 7.9;                             // flutter phases up to 2 pi + 1
        const double soft = t * 1.57079633;                       // softening arguments
        worst_sin = std::max ({ worst_sin, std::abs (Tape_Processor::sine_of (half) - std::sin (half)),
                                std::abs (Tape_Processor::sine_of (phase) - std::sin (phase)) });
        worst_cos = std::max (worst_cos, std::abs (Tape_Processor::cosine_of (soft) - std::cos (soft)));
    }
    EXPECT_LE (worst_sin, 4.0e-16);
    EXPECT_LE (worst_cos, 4.0e-16);
    // The error bound alone would accept a tiny offset, so the values at zero are checked exactly.
    EXPECT_EQ (Tape_Processor::sine_of (0.0), 0.0);
    EXPECT_EQ (Tape_Processor::cosine_of (0.0), 1.0);
}

// ---------------------------------------------------------------- tube

struct Tube_Row
{
    double rate;
    double hf_deviation_db; // 20 kHz relative to 1 kHz: pair averaging above 1.9 x 44.1 kHz
};

class Tube_Properties : public ::testing::TestWithParam<Tube_Row>
{
};

TEST_P (Tube_Properties, MeasuredAtRate)
{
    const auto row = GetParam();
    // Power stage slope 1.2, then the 0.52 limit scaled to full scale.
    const double g1k = small_signal_gain<Tube_Processor> (row.rate, 1000.0);
    EXPECT_NEAR (g1k, 1.2 / 0.52, 0.006);
    EXPECT_NEAR (db (small_signal_gain<Tube_Processor> (row.rate, 20000.0) / g1k), row.hf_deviation_db, 0.05);

    // At amplitude 4 the small-signal gain of about 2.31 would give more than 9, so the peak shows
    // the limit at work.
    const auto hot = harmonics<Tube_Processor> (row.rate, 4.0);
    EXPECT_LE (hot.peak, 1.0 + 2.0e-7) << "the limit holds full scale, apart from dither";
    EXPECT_GE (hot.peak, 0.999);

    // Direction-dependent curvature: even harmonics are part of the sound.
    const auto moderate = harmonics<Tube_Processor> (row.rate, 0.5);
    EXPECT_GT (moderate.h2_dbc, -60.0);
    EXPECT_GT (moderate.h3_dbc, -40.0);
}

// Averaging starts above 1.9 * 44.1 = 83.79 kHz, so 88.2 kHz has it and 48 kHz does not. The drops
// match three passes of two-sample averaging, each with gain cos(pi * f / rate): at 88.2 kHz one
// pass costs about 2.42 dB at 20 kHz. At 192 kHz the loss is smaller because 20 kHz is a smaller
// part of the rate.
INSTANTIATE_TEST_SUITE_P (Rates, Tube_Properties,
                          ::testing::Values (Tube_Row { 44100.0, 0.0 }, Tube_Row { 48000.0, 0.0 },
                                             Tube_Row { 88200.0, -7.24 }, Tube_Row { 192000.0, -1.42 }),
                          [] (const auto& info) { return std::to_string ((int) info.param.rate); });

// ---------------------------------------------------------------- all three

template <typename P>
class Every_Processor : public ::testing::Test
{
};

using Processor_Types = ::testing::Types<Clip_Processor, Tape_Processor, Tube_Processor>;
TYPED_TEST_SUITE (Every_Processor, Processor_Types);

TYPED_TEST (Every_Processor, StaysFiniteForInputsUpTo40dBFSAndForBrokenSamples)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    juce::Random r (5);
    // A loud tone, a constant, a swing at half the sample rate, noise, sparse impulses, and last a
    // cycle of NaN and both infinities. The signal numbers in failure messages follow this order,
    // from 0.
    const std::vector<Signal> signals {
        sine (48000.0, 997.0, 100.0),
        [] (int) { return 100.0f; },
        [] (int i) { return (i & 1) ? 100.0f : -100.0f; },
        [&r] (int) { return 200.0f * (r.nextFloat() - 0.5f); },
        [] (int i) { return i % 777 == 0 ? 100.0f : 0.0f; },
        [=] (int i) { return i % 3 == 0 ? nan : (i % 3 == 1 ? inf : -inf); },
    };
    for (double rate : { 44100.0, 48000.0, 192000.0 })
    {
        auto p = make<TypeParam> (rate);
        for (size_t k = 0; k < signals.size(); ++k)
        {
            // One processor takes all signals in turn, so each starts from the state the one
            // before left behind. 6000 is not a multiple of 512, so the final 368 samples also
            // exercise a partial block.
            for (double v : run (p, signals[k], 6000))
                ASSERT_TRUE (std::isfinite (v)) << rate << " Hz, signal " << k;
            // Still healthy once the jump back to a normal level has passed.
            const auto after = run (p, sine (rate, 440.0, 0.5), 4000);
            for (size_t i = 400; i < after.size(); ++i)
                ASSERT_TRUE (std::isfinite (after[i]) && std::abs (after[i]) < 2.0) << rate << " Hz, signal " << k << " then sample " << i << ": " << after[i];
        }
    }
}

TYPED_TEST (Every_Processor, SilenceStaysWithinTheDitherFloor)
{
    for (double rate : { 44100.0, 48000.0, 192000.0 })
    {
        auto p = make<TypeParam> (rate);
        const auto y = run (p, [] (int) { return 0.0f; }, (int) rate);
        EXPECT_LT (peak_of (y, 0), SILENCE_CEILING) << rate;
        EXPECT_GT (peak_of (y, 0), 0.0) << "silence is replaced by a tiny seeded value, not kept bit-exact";
    }
}

TYPED_TEST (Every_Processor, SameSeedsGiveTheSameOutputAndAMonoBlockIsTheLeftChannel)
{
    auto a = make<TypeParam> (48000.0), b = make<TypeParam> (48000.0), mono = make<TypeParam> (48000.0);
    const auto ya = run (a, [] (int) { return 0.0f; }, 4000);
    const auto yb = run (b, [] (int) { return 0.0f; }, 4000);
    EXPECT_EQ (ya, yb);

    juce::AudioBuffer<float> m (1, 4000);
    m.clear();
    juce::dsp::AudioBlock<float> block (m);
    // The mono processor takes all 4000 samples in one block, while run used blocks of 512, so
    // exact equality also shows that neither the block size nor the right channel affects the left
    // output.
    mono.processReplacing (block);
    for (int i = 0; i < 4000; ++i)
        ASSERT_EQ ((double) m.getSample (0, i), ya[(size_t) i]) << i;

    // run returns the left channel, so changing the left seed is enough.
    a.reset (SEED_L + 1, SEED_R);
    EXPECT_NE (run (a, [] (int) { return 0.0f; }, 4000), ya) << "the dither follows the seed";
}
} // namespace

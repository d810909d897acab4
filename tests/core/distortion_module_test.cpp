/*
 * Tests Distortion_Module as a whole, from its parameter listeners to the samples and the meter
 * level it delivers. A Stage bundles a module with the Processor_Info it works on; set() calls the
 * listeners directly, run() feeds one signal to both channels, and the module's gliders and
 * histories carry over from one run to the next. Tests of gain therefore measure late in the
 * signal, and tests that expect two modules to agree rely on equal dither seeds.
 */
#include "tests/support/Null_Processor.h"
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <complex>
#include <vector>

#include "dsp/Distortion_Module.h"

namespace
{
// Only its callback lock is used: the listeners take it.
using Lock_Owner = Null_Processor;

constexpr double RATE = 48000.0;
constexpr int BLOCK = 480;
// -130 dBFS: silence through any type stays below this.
constexpr double DITHER_FLOOR = 3.2e-7;

// As the base class of Stage this is fully built before the module member, whose constructor takes
// info.
struct Host
{
    Host() { info.processor = &owner; }
    Lock_Owner owner;
    Processor_Info info;
};

struct Stage : Host
{
    explicit Stage (std::uint64_t seed = 42, int max_block = BLOCK) : module (info, seed)
    {
        module.prepare ({ RATE, (juce::uint32) max_block, 2 });
    }

    // The listeners set targets that the gliders then approach. The threshold also sets the drive
    // to its negative and is added to the output gain: threshold -12 and output -3 give +12 dB of
    // drive and -15 dB after the processor.
    void set (float threshold, int type, float output, float mix)
    {
        module.threshold_listener.parameterChanged ("distortion threshold", threshold);
        module.type_listener.parameterChanged ("distortion type", (float) type);
        module.output_listener.parameterChanged ("distortion output", output);
        module.mix_listener.parameterChanged ("distortion mix", mix);
    }

    // Runs `left` (and the same on the right) through the stage in blocks.
    std::vector<float> run (const std::vector<float>& left, int block = BLOCK)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> b (2, block);
        for (size_t t = 0; t < left.size(); t += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, left.size() - t);
            for (int i = 0; i < n; ++i)
                b.setSample (0, i, left[t + (size_t) i]), b.setSample (1, i, left[t + (size_t) i]);
            juce::dsp::AudioBlock<float> main (b), sc (b);
            // The last block may be shorter; the sub-block keeps leftover samples of the previous
            // block out of the main signal.
            auto sub = main.getSubBlock (0, (size_t) n);
            module.process_module (sub, sc);
            for (int i = 0; i < n; ++i)
                out.push_back (b.getSample (0, i));
        }
        return out;
    }

    // Lets the gliders arrive, then restarts the processors from `seed`.
    void settle_and_restart (std::uint64_t seed)
    {
        // One second is about 29 time constants of the 34 ms gliders. The seed has to be set
        // before the reset, because the reset draws the processors' seeds from that generator.
        run (std::vector<float> ((size_t) RATE, 0.0f));
        module.set_dither_seed (seed);
        module.reset_module();
    }

    Distortion_Module module;
};

std::vector<float> sine (double freq, double amplitude, int n)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = (float) (amplitude * std::sin (2.0 * M_PI * freq * i / RATE));
    return v;
}

// Correlates the signal with a complex tone at freq. A real sine splits evenly between the
// positive and the negative frequency, hence the factor 2 / n. The window should hold whole
// periods, as 48000 samples do for 1000 Hz, or other components leak in.
double amplitude_at (const std::vector<float>& y, int start, int n, double freq)
{
    std::complex<double> sum = 0.0;
    for (int i = start; i < start + n; ++i)
        sum += (double) y[(size_t) i] * std::polar (1.0, -2.0 * M_PI * freq * i / RATE);
    return 2.0 * std::abs (sum) / n;
}

double peak_of (const std::vector<float>& y)
{
    double p = 0.0;
    for (float v : y)
        p = std::max (p, (double) std::abs (v));
    return p;
}

// The trims are linear factors. For Clip they multiply to about 0.708, and with the clip shaper's
// small-signal slope of 1.412 the stage lands at 0.9997, the -0.003 dB in the table.
struct Trim_Row
{
    int type;
    float input_trim, output_trim;
    double overall_db; // small-signal gain of the whole stage at 1 kHz
};

class Distortion_Trims : public ::testing::TestWithParam<Trim_Row>
{
};

TEST_P (Distortion_Trims, WrapEachProcessorAndBringTheStageBackToAboutUnity)
{
    const auto row = GetParam();
    const int n = (int) RATE;
    const double a = 1.0e-3;

    Stage stage;
    stage.set (0.0f, row.type, 0.0f, 1.0f);
    const auto y = stage.run (sine (1000.0, a, 2 * n));
    const double stage_gain = amplitude_at (y, n, n, 1000.0) / a;

    // The processor alone, fed the trimmed signal.
    Stage bare;
    juce::AudioBuffer<float> b (2, n);
    // The bare processor gets the already trimmed level, so both measurements sit at the same
    // point of its curve and the ratio of the gains leaves input_trim * output_trim.
    const auto x = sine (1000.0, a * row.input_trim, 2 * n);
    std::vector<float> z;
    for (int half = 0; half < 2; ++half)
    {
        for (int i = 0; i < n; ++i)
            b.setSample (0, i, x[(size_t) (half * n + i)]), b.setSample (1, i, x[(size_t) (half * n + i)]);
        juce::dsp::AudioBlock<float> block (b);
        if (row.type == 0)
            bare.module.channel.processReplacing (block);
        else if (row.type == 1)
            bare.module.to_tape.processReplacing (block);
        else
            bare.module.tube.processReplacing (block);
        for (int i = 0; i < n; ++i)
            z.push_back (b.getSample (0, i));
    }
    const double processor_gain = amplitude_at (z, n, n, 1000.0) / (a * row.input_trim);

    EXPECT_NEAR (stage_gain / processor_gain, (double) row.input_trim * row.output_trim, 2e-4);
    EXPECT_NEAR (20.0 * std::log10 (stage_gain), row.overall_db, 0.02);
}

INSTANTIATE_TEST_SUITE_P (Types, Distortion_Trims,
                          ::testing::Values (Trim_Row { 0, 0.39810699f, 1.7782800f, -0.003 },
                                             Trim_Row { 1, 0.74131000f, 1.3335200f, -0.11 },
                                             Trim_Row { 2, 0.28183800f, 1.5488200f, 0.06 }),
                          [] (const auto& info) { return std::string (info.param.type == 0 ? "Clip" : info.param.type == 1 ? "Tape" : "Tube"); });

TEST (Distortion_Module, MixZeroIsTheDryInputExactlyAndMixesBlendLinearly)
{
    const auto x = sine (997.0, 0.8, 9600);
    for (int type : { 0, 1, 2 })
    {
        Stage dry;
        dry.set (-20.0f, type, 6.0f, 0.0f);
        EXPECT_EQ (dry.run (x), x) << type;

        // Equal seeds give both stages the same dither, and their gliders move alike, so they
        // differ in nothing but the mix.
        Stage wet (7), half (7);
        wet.set (-20.0f, type, 6.0f, 1.0f);
        half.set (-20.0f, type, 6.0f, 0.5f);
        const auto w = wet.run (x), h = half.run (x);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR (h[i], 0.5f * w[i] + 0.5f * x[i], 1e-5f) << type << " " << i;
    }
}

TEST (Distortion_Module, TypesOutsideZeroToTwoPassThroughTheGainsOnly)
{
    const auto x = sine (440.0, 0.3, (int) RATE);
    for (int type : { 3, 7, -1 })
    {
        Stage stage;
        stage.set (-12.0f, type, -3.0f, 1.0f);
        const auto y = stage.run (x);
        // +12 dB drive, then -12 - 3 dB back: -3 dB once both gliders have arrived.
        const float g = std::pow (10.0f, -3.0f / 20.0f);
        for (size_t i = x.size() / 2; i < x.size(); ++i)
            ASSERT_NEAR (y[i], x[i] * g, 2e-6f) << type << " " << i;
    }
}

TEST (Distortion_Module, MeterFollowsTheDrivenBlockMaximumAndDecaysToAnExactFloor)
{
    Stage stage;
    auto& info = stage.info;
    stage.set (0.0f, 0, 0.0f, 1.0f);
    auto level = [&info] { return info.distortion_level.load (std::memory_order_acquire); };

    // Threshold 0 dB: the raw block maximum (positive samples up to 0.5).
    stage.run (std::vector<float> (BLOCK, 0.5f));
    EXPECT_NEAR (level(), 0.5f, 0.5f * 1e-4f);

    // A drive of +20 dB scales what the meter sees by ten.
    stage.set (-20.0f, 0, 0.0f, 1.0f);
    // The full 3.0 is expected after one block of 10 ms, in which a 34 ms glider covers about a
    // quarter of its way, so the meter has to use the target drive and not the gliding one.
    stage.run (std::vector<float> (BLOCK, 0.3f));
    EXPECT_NEAR (level(), 3.0f, 3.0f * 1e-4f);

    // Only negative samples: the signed maximum is below the meter, which decays.
    const float before = level();
    stage.run (std::vector<float> (BLOCK, -0.9f));
    // The meter decays by 0.99992 per sample, so 480 samples take 3.0 down to about 2.89.
    EXPECT_NEAR (level(), before * std::pow (0.99992f, (float) BLOCK), 1e-4f);

    // Silence: down to the -100 dB floor, then exactly zero, never a denormal.
    const int to_floor = (int) std::ceil (std::log (1.0e-5 / level()) / std::log (0.99992));
    for (int b = 0; b < to_floor / BLOCK + 2; ++b)
    {
        stage.run (std::vector<float> (BLOCK, 0.0f));
        ASSERT_NE (std::fpclassify (stage.module.level), FP_SUBNORMAL);
        ASSERT_TRUE (stage.module.level == 0.0f || stage.module.level >= Distortion_Module::METER_FLOOR);
    }
    EXPECT_EQ (level(), 0.0f);
    EXPECT_EQ (stage.module.level, 0.0f);

    // An empty block publishes the level unchanged.
    juce::AudioBuffer<float> empty (2, 0);
    juce::dsp::AudioBlock<float> e (empty);
    stage.module.process_module (e, e);
    EXPECT_EQ (level(), 0.0f);
}

TEST (Distortion_Module, ListenersDeriveTheGainsAndOnlyTheThresholdMarksAChange)
{
    Stage stage;
    auto& info = stage.info;
    info.parameters_changed.store (false);

    stage.module.output_listener.parameterChanged ("distortion output", -4.0f);
    stage.module.type_listener.parameterChanged ("distortion type", 2.9f);
    stage.module.mix_listener.parameterChanged ("distortion mix", 0.25f);
    EXPECT_FALSE (info.parameters_changed.load());
    EXPECT_EQ (info.distortion_type, 2) << "truncated";
    EXPECT_FLOAT_EQ (info.distortion_dry, 0.75f);
    // The threshold is still 0 here, so the post gain equals the output. Once the threshold
    // listener has run with -30 it is -4 - 30 = -34, without another call to the output listener.
    EXPECT_FLOAT_EQ (info.distortion_post_gain_db, -4.0f);

    stage.module.threshold_listener.parameterChanged ("distortion threshold", -30.0f);
    EXPECT_TRUE (info.parameters_changed.load());
    EXPECT_FLOAT_EQ (info.distortion_threshold_db.load(), -30.0f);
    EXPECT_FLOAT_EQ (info.distortion_drive_db, 30.0f);
    EXPECT_NEAR (info.distortion_drive_gain, 31.6227766f, 1e-4f);
    EXPECT_FLOAT_EQ (info.distortion_post_gain_db, -34.0f);

    // Garbage values keep the last good state.
    stage.module.threshold_listener.parameterChanged ("distortion threshold", std::nanf (""));
    stage.module.type_listener.parameterChanged ("distortion type", std::nanf (""));
    EXPECT_FLOAT_EQ (info.distortion_drive_db, 30.0f);
    EXPECT_EQ (info.distortion_type, 2);
    EXPECT_EQ (stage.module.getParameterListener (0, 0, 0), nullptr);
}

TEST (Distortion_Module, ResetRestoresTheFixedProcessorSettingsAndRedrawsSeedsFromItsOwnGenerator)
{
    Stage a (99), b (99), c (100);
    for (auto* s : { &a, &b, &c })
        s->set (-18.0f, 1, 0.0f, 1.0f);
    const auto x = sine (220.0, 0.2, 4800);
    const auto ya = a.run (x);
    EXPECT_EQ (b.run (x), ya) << "same seed, same output";
    EXPECT_NE (c.run (x), ya) << "the dither follows the seed";

    auto& m = a.module;
    // Moves settings of all three processors away from their defaults, so the checks below can
    // tell a restore from values that never changed.
    m.to_tape.setParameter (3, 0.9f);
    m.to_tape.setParameter (6, 0.1f);
    m.channel.setParameter (0, 1.0f);
    m.channel.setParameter (1, 0.2f);
    m.tube.set_tube_amount (0.1f);
    m.reset_module();
    for (int p = 1; p <= 7; ++p)
        EXPECT_EQ (m.to_tape.get_parameter (p), p == 3 ? 0.1f : 0.5f) << p;
    EXPECT_EQ (m.channel.get_console_type(), 0.5f);
    EXPECT_EQ (m.channel.get_drive(), 0.75f);
    EXPECT_DOUBLE_EQ (m.channel.get_threshold(), 0.84934656);
    EXPECT_EQ (m.tube.get_tube_amount(), 0.5f);

    // Reset clears every history and redraws the seeds: after different
    // pasts, the same restarted generator gives the same output.
    Stage d (5), e (6);
    for (auto* s : { &d, &e })
        s->set (-6.0f, 2, 0.0f, 1.0f);
    // Different seeds and different inputs leave the two modules in different states, which the
    // shared restart has to erase.
    d.run (x);
    e.run (sine (3000.0, 0.9, 4800));
    d.settle_and_restart (1234);
    e.settle_and_restart (1234);
    EXPECT_EQ (d.run (x), e.run (x));
}

TEST (Distortion_Module, RateChangesReachTheProcessorsAndGliders)
{
    Stage stage;
    auto& m = stage.module;
    EXPECT_EQ (m.to_tape.get_sample_rate(), RATE);
    EXPECT_EQ (m.channel.get_sample_rate(), RATE);
    EXPECT_EQ (m.tube.get_sample_rate(), RATE);
    // exp(-1 / (rate * 0.034)) is the per-sample factor of a 34 ms time constant, about 0.99939 at
    // 48 kHz; four times the rate brings it closer to 1.
    EXPECT_FLOAT_EQ (m.pre_gain_glider.coefficient, (float) std::exp (-1.0 / (RATE * 0.034)));

    m.sampling_rate_changed_module (4.0 * RATE);
    EXPECT_EQ (m.to_tape.get_sample_rate(), 4.0 * RATE);
    EXPECT_EQ (m.channel.get_sample_rate(), 4.0 * RATE);
    EXPECT_TRUE (m.tube.averaging_active());
    EXPECT_FLOAT_EQ (m.post_gain_glider.coefficient, (float) std::exp (-1.0 / (4.0 * RATE * 0.034)));

    m.sampling_rate_changed_module (0.0);
    EXPECT_EQ (m.channel.get_sample_rate(), 4.0 * RATE) << "a zero rate is ignored";
}

TEST (Distortion_Module, StaysFiniteUpTo40dBFSAtFullDriveAndSilenceStaysAtTheDitherFloor)
{
    juce::Random r (11);
    // Three stretches of 0.1 s each: a sine of amplitude 100 (+40 dBFS), noise within the same
    // range, and a constant 100.
    std::vector<float> loud = sine (1000.0, 100.0, 4800);
    for (int i = 0; i < 4800; ++i)
        loud.push_back (200.0f * (r.nextFloat() - 0.5f));
    loud.insert (loud.end(), 4800, 100.0f);

    for (int type : { 0, 1, 2 })
    {
        Stage hot;
        // A threshold of -60 dB is a drive of 1000, which takes an amplitude of 100 towards
        // 100,000 before the input trim.
        hot.set (-60.0f, type, 24.0f, 0.6f);
        for (float v : hot.run (loud))
            ASSERT_TRUE (std::isfinite (v)) << type;

        Stage quiet;
        quiet.set (0.0f, type, 0.0f, 1.0f);
        const auto y = quiet.run (std::vector<float> ((size_t) RATE, 0.0f));
        EXPECT_LT (peak_of (y), DITHER_FLOOR) << type;
    }
}

TEST (Distortion_Module, BlocksLongerThanPreparedAreProcessedInPieces)
{
    // Blocks of 1000 exceed the 64 samples the first module was prepared for, so it needs at least
    // 16 pieces for each. The result must equal that of the module that takes them whole, so
    // neither gliders nor histories may depend on where a block is cut.
    Stage small (3, 64), large (3, 4096);
    for (auto* s : { &small, &large })
    {
        s->set (-10.0f, 1, -2.0f, 0.7f);
        s->settle_and_restart (77);
    }
    const auto x = sine (330.0, 0.5, 3000);
    const auto ys = small.run (x, 1000);
    const auto yl = large.run (x, 1000);
    ASSERT_EQ (ys.size(), x.size());
    EXPECT_EQ (ys, yl);
}
} // namespace

/*
 * Checks the compressor and gate modules by feeding them constant levels, noise or a sine and
 * comparing the output samples and reduction meters with values worked out by hand. A templated
 * rig wraps one module: settings go in through the module's own parameter listeners, audio goes
 * through in blocks and is processed in place, and the results are read from the kept samples and
 * from the shared processor record. Rigs built in the same test share that record, while the
 * fixture gives each test a new processor. Most cases run long enough for the envelopes to settle
 * and then look at the last sample alone, so the static curve can be checked apart from the
 * timing.
 */
#include "tests/support/test_helpers.h"

#include "dsp/Dynamics.h"

#include <string>

namespace
{
constexpr double RATE = 48000.0;
// Also the maximum block size announced to prepare, so no buffer handed to a module may be longer
// than this.
constexpr int BLOCK = 512;

// These values are the third argument of getParameterListener. The two kinds left out are 0, the
// enable listener, and 7, the side-chain bands, which also need a band index and go through
// set_sc.
enum Kind : unsigned long
{
    threshold = 1,
    ratio = 2,
    attack = 3,
    release = 4,
    output = 5,
    mix = 6,
    lr_link = 8,
    ext_sc_mix = 9,
    final_output = 10,
    listen = 11
};

// Takes a strictly positive ratio: zero gives minus infinity and a negative one NaN. The tests
// divide output by input first, so what comes back is the gain in dB, for example 0.1 gives -20.
float db_of (float linear) { return 20.0f * std::log10 (linear); }
float amplitude_of (float db) { return std::pow (10.0f, db / 20.0f); }

// One module on the test processor's record, driven through its own
// listeners and fed block by block.
template <typename M>
struct Rig
{
    explicit Rig (Processor_Info& info_) : info (info_), m (info_)
    {
        // The rate goes into the shared record before the module is prepared and reset, so both
        // steps already find the rate the blocks will run at.
        info.processing_sample_rate = RATE;
        m.prepare ({ RATE, (juce::uint32) BLOCK, 2 });
        m.reset_module();
    }

    void set (unsigned long kind, float value)
    {
        // Values are in the parameter's plain units, such as dB or a ratio, not normalised to
        // 0..1. The call runs synchronously, so the new setting is in place before the next block.
        m.getParameterListener (0, 0, kind)->parameterChanged ("", value);
    }

    // All parameters of a side-chain band share one listener, so the id built from the word and
    // the band tells it which of them changed. Valid bands are 0 to 2; for 3 the lookup returns
    // null and the call here would dereference it.
    void set_sc (int band, const char* word, float value)
    {
        const auto id = std::is_same_v<M, Comp_Module> ? Compressor_Type::sc_band_id (word, band) : Gate_Type::sc_band_id (word, band);
        m.getParameterListener (0, (unsigned long) band, 7)->parameterChanged (id, value);
    }

    // Runs `samples` of constant main (l, r) and external (el, er) input and
    // keeps every output sample.
    void run (float l, float r, int samples, float el = 0.0f, float er = 0.0f)
    {
        // Successive calls append to `out`, so its size taken just before a call is the index of
        // that call's first sample. The module's state carries over between calls as well, which
        // is how the tests build level steps.
        const float in[2] { l, r }, ext_in[2] { el, er };
        for (int done = 0; done < samples; done += BLOCK)
        {
            // The last block takes the remainder: 24000 samples are 46 blocks of 512 and one of
            // 448.
            const int n = std::min (BLOCK, samples - done);
            juce::AudioBuffer<float> main (2, n), ext (2, n);
            for (int c = 0; c < 2; ++c)
            {
                juce::FloatVectorOperations::fill (main.getWritePointer (c), in[c], n);
                juce::FloatVectorOperations::fill (ext.getWritePointer (c), ext_in[c], n);
            }
            process (main, ext);
            for (int c = 0; c < 2; ++c)
                out[c].insert (out[c].end(), main.getReadPointer (c), main.getReadPointer (c) + n);
        }
    }

    // The audio blocks only refer to the buffers' memory, so the output overwrites `main`. A
    // caller that still needs the input must copy or measure it first.
    void process (juce::AudioBuffer<float>& main, juce::AudioBuffer<float>& ext)
    {
        juce::dsp::AudioBlock<float> b (main), s (ext);
        m.process_module (b, s);
    }

    float reduction_meter (int c) const { return reduction_levels().get (c); }

    const Stereo_Level& reduction_levels() const
    {
        return std::is_same_v<M, Comp_Module> ? info.comp_gain_reduction_db : info.gate_gain_reduction_db;
    }

    // The linear gain itself is the normalised value: no reduction reads 1 and 15 dB of reduction
    // reads about 0.178.
    float meter_parameter() const
    {
        return info.parameters->getParameter (std::is_same_v<M, Comp_Module> ? "comp gain reduction" : "gate gain reduction")->getValue();
    }

    Processor_Info& info;
    M m;
    std::vector<float> out[2];
};

struct Dynamics_Test : ::testing::Test
{
    SolvaneAudioProcessor processor;
    // Must stay below `processor`, because members are initialised in declaration order and this
    // one refers into it.
    Processor_Info& info = processor.processor_info;
};

// The host's meter parameter quantises the linear gain to 0.01 of its
// -24..24 plain range.
constexpr float METER_PARAMETER_STEP = 0.01f / 48.0f;
} // namespace

TEST_F (Dynamics_Test, CompressorStaticCurveFollowsTheRatioDependentKnee)
{
    // With x dB over the threshold, ratio R and knee width W, the reduction is 0 up to x = -W/2,
    // (1 - 1/R)(x + W/2)^2 / (2W) inside the knee and (1 - 1/R)x above it. At ratio 4 and x = 0
    // that is 0.75 * 7.141^2 / 28.564 = 1.339 dB. W falls linearly with the logarithm of the
    // ratio, from 24 dB at 1 to 3 dB at 20, which is about 4.859 dB per doubling. The cases at
    // +-7.141057 sit on the two edges of the knee, where the pieces must meet.
    struct Case
    {
        float ratio, over_db, reduction_db;
    };
    // Knee widths: 24 dB at ratio 1, 19.141 at 2, 14.282 at 4, 3 at 20.
    const Case cases[] {
        { 1.0f, -20.0f, 0.0f }, { 1.0f, 0.0f, 0.0f }, { 1.0f, 20.0f, 0.0f },
        { 2.0f, -20.0f, 0.0f }, { 2.0f, -6.0f, 0.16651f }, { 2.0f, 0.0f, 1.19632f }, { 2.0f, 6.0f, 3.16651f }, { 2.0f, 20.0f, 10.0f },
        { 4.0f, -7.141057f, 0.0f }, { 4.0f, -3.0f, 0.45026f }, { 4.0f, 0.0f, 1.33895f }, { 4.0f, 3.0f, 2.70026f },
        { 4.0f, 7.141057f, 5.355793f }, { 4.0f, 20.0f, 15.0f },
        { 20.0f, -3.0f, 0.0f }, { 20.0f, 0.0f, 0.35625f }, { 20.0f, 3.0f, 2.85f }, { 20.0f, 20.0f, 19.0f },
    };
    constexpr float threshold_db = -30.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "ratio " << c.ratio << ", " << c.over_db << " dB over the threshold");
        // A new rig per case keeps the envelope of the previous case out of the result.
        Rig<Comp_Module> rig (info);
        rig.set (threshold, threshold_db);
        rig.set (ratio, c.ratio);
        rig.set (attack, 0.1f);
        rig.set (release, 10.0f);
        const float a = amplitude_of (threshold_db + c.over_db);
        // Half a second, many times the 0.1 ms attack, so the last sample shows the settled curve.
        rig.run (a, a, 24000);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_NEAR (db_of (rig.out[(size_t) ch].back() / a), -c.reduction_db, 2e-3f);
            EXPECT_NEAR (rig.reduction_meter (ch), -c.reduction_db, 2e-3f);
        }
        EXPECT_NEAR (rig.meter_parameter(), amplitude_of (-c.reduction_db), METER_PARAMETER_STEP);
    }
}

// The reduction in dB follows an exponential, so after one time constant an attack has covered 1 -
// 1/e of the way, 0.632 * 15 = 9.48 dB, and a release still has 1/e left, 0.368 * 15 = 5.52 dB.
TEST_F (Dynamics_Test, AttackAndReleaseReach63PercentOfAStepInTheirTime)
{
    struct Case
    {
        float attack_ms, release_ms;
    };
    for (const auto& c : { Case { 10.0f, 200.0f }, Case { 1.0f, 50.0f } })
    {
        SCOPED_TRACE (testing::Message() << "attack " << c.attack_ms << " ms, release " << c.release_ms << " ms");
        Rig<Comp_Module> rig (info);
        rig.set (threshold, -30.0f);
        rig.set (ratio, 4.0f);
        rig.set (attack, c.attack_ms);
        rig.set (release, c.release_ms);

        // -10 dB is far above the knee: the settled reduction is 15 dB.
        const float quiet = amplitude_of (-60.0f), loud = amplitude_of (-10.0f);
        // -60 dB lies below the lower knee edge of about -37.1 dB, so the step starts from no
        // reduction at all.
        rig.run (quiet, quiet, 4800);
        const size_t step_up = rig.out[0].size();
        rig.run (loud, loud, (int) (RATE * 2.0));
        const int na = (int) std::lround (RATE * c.attack_ms / 1000.0);
        // The time constant is counted in samples, 480 for 10 ms, and the 480th loud sample has
        // index step_up + 479. One sample more or less shifts the 1 ms case noticeably, since it
        // has only 48 samples.
        EXPECT_NEAR (-db_of (rig.out[0][step_up + (size_t) na - 1] / loud), 15.0f * 0.632f, 0.02f);
        EXPECT_NEAR (-db_of (rig.out[0].back() / loud), 15.0f, 1e-3f);

        const size_t step_down = rig.out[0].size();
        const int nr = (int) std::lround (RATE * c.release_ms / 1000.0);
        rig.run (quiet, quiet, nr + BLOCK);
        // Read from the right channel, where the attack was read from the left; both get the same
        // input and must follow the same timing.
        EXPECT_NEAR (-db_of (rig.out[1][step_down + (size_t) nr - 1] / quiet), 15.0f * 0.368f, 0.02f);
    }
}

TEST_F (Dynamics_Test, LinkKeepsAveragesOrCrossesTheChannels)
{
    // Link 0 lets each detector hear its own channel, 1 gives both the mean and 2 swaps them. For
    // the mean, (0.31623 + 0.001) / 2 = 0.15861 is -15.99 dB, so 14.01 dB over the threshold, and
    // 0.75 of that is 10.505 dB on both sides. Swapped, the quiet right channel takes the 15 dB
    // that the loud left one causes.
    struct Case
    {
        float link, left_reduction_db, right_reduction_db;
    };
    // Left at -10 dB, right at -60 dB, threshold -30 dB, ratio 4. Linked,
    // both detectors see the mean amplitude, -15.99 dB.
    const Case cases[] { { 0.0f, 15.0f, 0.0f }, { 1.0f, 10.5051f, 10.5051f }, { 2.0f, 0.0f, 15.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "link " << c.link);
        Rig<Comp_Module> rig (info);
        rig.set (threshold, -30.0f);
        rig.set (ratio, 4.0f);
        rig.set (attack, 0.1f);
        rig.set (lr_link, c.link);
        const float l = amplitude_of (-10.0f), r = amplitude_of (-60.0f);
        rig.run (l, r, 48000);
        EXPECT_NEAR (-db_of (rig.out[0].back() / l), c.left_reduction_db, 2e-3f);
        EXPECT_NEAR (-db_of (rig.out[1].back() / r), c.right_reduction_db, 2e-3f);
        EXPECT_NEAR (-rig.reduction_meter (0), c.left_reduction_db, 2e-3f);
        EXPECT_NEAR (-rig.reduction_meter (1), c.right_reduction_db, 2e-3f);
    }
}

TEST_F (Dynamics_Test, ExternalSideChainReplacesTheOwnSignalByItsShare)
{
    const float loud = amplitude_of (-10.0f), quiet = amplitude_of (-60.0f);
    {
        SCOPED_TRACE ("silent external side-chain at mix 1: no reduction of a loud input");
        Rig<Comp_Module> rig (info);
        rig.set (threshold, -30.0f);
        rig.set (ext_sc_mix, 1.0f);
        rig.run (loud, loud, 9600);
        // Compared exactly: with nothing to reduce, the gain must be precisely 1 and not merely
        // close to it.
        EXPECT_EQ (rig.out[0].back(), loud);
        EXPECT_EQ (rig.out[1].back(), loud);
        EXPECT_EQ (rig.reduction_meter (0), 0.0f);
        EXPECT_EQ (rig.meter_parameter(), 1.0f);
    }
    {
        SCOPED_TRACE ("a loud external side-chain compresses a quiet input");
        Rig<Comp_Module> rig (info);
        rig.set (threshold, -30.0f);
        rig.set (ratio, 4.0f);
        rig.set (attack, 0.1f);
        rig.set (ext_sc_mix, 1.0f);
        // At -60 dB the input alone would cause no reduction, so the 15 dB can only come from the
        // external signal at -10 dB.
        rig.run (quiet, quiet, 48000, loud, loud);
        EXPECT_NEAR (-db_of (rig.out[0].back() / quiet), 15.0f, 2e-3f);
    }
    {
        SCOPED_TRACE ("half and half: the detector sees the sum of the shares");
        Rig<Comp_Module> rig (info);
        rig.set (threshold, -30.0f);
        rig.set (ratio, 4.0f);
        rig.set (attack, 0.1f);
        rig.set (ext_sc_mix, 0.5f);
        // 0.5 x loud + 0.5 x loud = loud: the same 15 dB as without the external input.
        rig.run (loud, loud, 48000, loud, loud);
        // Were the two signals added without their shares, the detector would read 6 dB more and
        // the reduction would grow by about 4.5 dB.
        EXPECT_NEAR (-db_of (rig.out[0].back() / loud), 15.0f, 2e-3f);
    }
}

TEST_F (Dynamics_Test, MixBlendsTheMadeUpWetSignalWithTheDryOne)
{
    {
        SCOPED_TRACE ("mix 0 is the dry signal exactly, however hard the detector works");
        Rig<Comp_Module> rig (info);
        rig.set (threshold, -40.0f);
        rig.set (ratio, 20.0f);
        rig.set (attack, 0.1f);
        rig.set (output, 6.0f);
        rig.set (mix, 0.0f);
        juce::AudioBuffer<float> main (2, BLOCK), ext (2, BLOCK), dry;
        // The fixed seed makes the noise the same on every run, so a mismatch can be reproduced
        // from the printed block, channel and sample.
        juce::Random r (3);
        for (int k = 0; k < 20; ++k)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < BLOCK; ++i)
                    main.setSample (c, i, 0.8f * (2.0f * r.nextFloat() - 1.0f));
            // A new AudioBuffer is not zeroed, so the side-chain has to be cleared before it can
            // count as silent.
            ext.clear();
            // Processing overwrites `main`, so the dry samples must be copied beforehand.
            dry.makeCopyOf (main);
            rig.process (main, ext);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < BLOCK; ++i)
                    ASSERT_EQ (main.getSample (c, i), dry.getSample (c, i)) << k << " " << c << " " << i;
        }
        // Proves that the detector was really reducing, so the exact dry output comes from the mix
        // and not from an idle compressor. The 6 dB of output gain must not reach the dry signal
        // either.
        EXPECT_LT (rig.reduction_meter (0), -20.0f);
    }
    {
        SCOPED_TRACE ("mix 0.5: half the compressed, made-up signal and half the dry one");
        Rig<Comp_Module> rig (info);
        rig.set (threshold, -30.0f);
        rig.set (ratio, 4.0f);
        rig.set (attack, 0.1f);
        rig.set (output, 6.0f);
        rig.set (mix, 0.5f);
        const float a = amplitude_of (-10.0f);
        // The wet share is -15 + 6 = -9 dB, so the expected ratio is 0.5 * 0.3548 + 0.5 = 0.6774.
        rig.run (a, a, 24000);
        // 15 dB of reduction, 6 dB of makeup on the wet share.
        EXPECT_NEAR (rig.out[0].back() / a, 0.5f * amplitude_of (-9.0f) + 0.5f, 1e-5f);
    }
}

TEST_F (Dynamics_Test, GateIsUnityAboveThresholdAndExpandsByRatioMinusOneBelow)
{
    struct Case
    {
        float ratio, over_db, gain_db;
    };
    // Below the threshold the gain is (ratio - 1) times the distance: 3 * -10 = -30 dB for the
    // first case, and 0 at ratio 1 however far below. There is no knee, so 1 dB above the
    // threshold at ratio 20 is already full unity.
    const Case cases[] {
        { 4.0f, -10.0f, -30.0f }, { 2.0f, -20.0f, -20.0f }, { 1.0f, -30.0f, 0.0f },
        { 4.0f, 5.0f, 0.0f }, { 20.0f, 1.0f, 0.0f },
    };
    constexpr float threshold_db = -40.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "ratio " << c.ratio << ", " << c.over_db << " dB over the threshold");
        Rig<Gate_Module> rig (info);
        rig.set (threshold, threshold_db);
        rig.set (ratio, c.ratio);
        const float a = amplitude_of (threshold_db + c.over_db);
        rig.run (a, a, 48000);
        for (int ch = 0; ch < 2; ++ch)
        {
            // Unity is compared exactly because an open gate must pass samples unchanged, not just
            // within a tolerance.
            if (c.gain_db == 0.0f)
                EXPECT_EQ (rig.out[(size_t) ch].back(), a) << "exactly unity";
            else
                EXPECT_NEAR (db_of (rig.out[(size_t) ch].back() / a), c.gain_db, 2e-3f);
            EXPECT_NEAR (rig.reduction_meter (ch), c.gain_db, 2e-3f);
        }
    }
}

TEST_F (Dynamics_Test, GateOpensAndClosesThroughBothEnvelopes)
{
    Rig<Gate_Module> rig (info);
    rig.set (threshold, -40.0f);
    rig.set (ratio, 4.0f);
    rig.set (attack, 0.1f);
    rig.set (release, 10.0f);
    const float open = amplitude_of (-20.0f), closed = amplitude_of (-60.0f);
    // 20 dB under the threshold at ratio 4 gives 3 * -20 = -60 dB of gain, which puts the output
    // at -120 dB.
    rig.run (closed, closed, 9600);
    EXPECT_NEAR (db_of (rig.out[0].back() / closed), -60.0f, 1e-2f);
    rig.run (open, open, 9600);
    EXPECT_EQ (rig.out[0].back(), open);
    // After the input drops, the 20 Hz fall of the first envelope and the
    // release keep the gate open for a while before it closes.
    const size_t drop = rig.out[0].size();
    rig.run (closed, closed, 48000);
    // Eleven samples after the drop the gate must still be fully open, so the quiet input passes
    // bit for bit; only the end of the run shows it closed.
    EXPECT_EQ (rig.out[0][drop + 10], closed);
    EXPECT_NEAR (db_of (rig.out[0].back() / closed), -60.0f, 1e-2f);
}

TEST_F (Dynamics_Test, SideChainEqualiserShapesWhatTheDetectorHearsAndIsHeardWhenListening)
{
    // A 50 Hz tone against a side-chain low cut at 1 kHz: the detector no
    // longer sees the tone, so the reduction all but disappears.
    auto run_tone = [this] (bool cut, bool listening) {
        Rig<Comp_Module> rig (info);
        rig.set (threshold, -30.0f);
        rig.set (ratio, 4.0f);
        rig.set (attack, 0.1f);
        rig.set_sc (0, "freq", 1000.0f);
        rig.set_sc (0, "enabled", cut ? 1.0f : 0.0f);
        if (listening)
            rig.set (listen, 1.0f);
        juce::AudioBuffer<float> main (2, BLOCK), ext (2, BLOCK);
        float in_peak = 0.0f, out_peak = 0.0f;
        for (int k = 0; k < 100; ++k)
        {
            for (int i = 0; i < BLOCK; ++i)
            {
                // The phase counts on across blocks, so the tone has no jumps that would add high
                // frequencies. Its half period of 480 samples is shorter than a block, so each
                // block contains a crest and its magnitude is a true peak.
                const float x = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 50.0 * (k * BLOCK + i) / RATE);
                main.setSample (0, i, x);
                main.setSample (1, i, x);
            }
            ext.clear();
            // Measured before the last block is processed, since afterwards `main` holds the
            // output, which is what out_peak reads after the loop.
            if (k == 99)
                in_peak = main.getMagnitude (0, 0, BLOCK);
            rig.process (main, ext);
        }
        out_peak = main.getMagnitude (0, 0, BLOCK);
        return std::make_pair (db_of (out_peak / in_peak), rig.reduction_meter (0));
    };

    const auto plain = run_tone (false, false);
    const auto cut = run_tone (true, false);
    // The peak of 0.5 is about -6 dB, 24 dB over the threshold, so up to 18 dB of reduction is
    // expected and -10 leaves room for ripple.
    EXPECT_LT (plain.first, -10.0f);
    EXPECT_GT (cut.first, -1.0f) << "the cut hides the tone from the detector";

    const auto heard = run_tone (true, true);
    EXPECT_LT (heard.first, -30.0f) << "listening plays the main signal through the low cut";
    EXPECT_EQ (heard.second, 0.0f) << "and applies no reduction";
}

TEST_F (Dynamics_Test, ReductionMetersAndMeterParameterAgreeAcrossListenAndEmptyBlocks)
{
    // Compressor: -10 dB over a -30 dB threshold at ratio 4 gives 15 dB.
    // Gate: 10 dB under a -40 dB threshold at ratio 4 gives 30 dB.
    auto check = [] (auto& rig, float input_db, float reduction_db) {
        auto agree = [&rig] (float expected_db) {
            EXPECT_NEAR (rig.reduction_meter (0), expected_db, 2e-3f);
            EXPECT_NEAR (rig.reduction_meter (1), expected_db, 2e-3f);
            EXPECT_NEAR (rig.meter_parameter(), amplitude_of (expected_db), METER_PARAMETER_STEP);
        };
        const float a = amplitude_of (input_db);
        rig.run (a, a, 24000);
        agree (-reduction_db);

        rig.set (listen, 1.0f);
        // No block has run since the switch, so the listener itself must clear the meters.
        agree (0.0f);
        rig.run (a, a, 4800);
        agree (0.0f);

        rig.set (listen, 0.0f);
        // Leaving listen mode must not bring back the old reading; the meters stay at zero until a
        // block has been measured.
        agree (0.0f);
        rig.run (a, a, 24000);
        agree (-reduction_db);

        juce::AudioBuffer<float> empty (2, 0), ext (2, 0);
        // Calls process directly because run makes no call at all for zero samples. A block
        // without samples has no reduction to report, so the meters must fall back to 0 dB.
        rig.process (empty, ext);
        agree (0.0f);
    };
    {
        SCOPED_TRACE ("compressor");
        Rig<Comp_Module> rig (info);
        rig.set (threshold, -30.0f);
        rig.set (ratio, 4.0f);
        rig.set (attack, 0.1f);
        check (rig, -10.0f, 15.0f);
    }
    {
        SCOPED_TRACE ("gate");
        Rig<Gate_Module> rig (info);
        rig.set (threshold, -40.0f);
        rig.set (ratio, 4.0f);
        check (rig, -50.0f, 30.0f);
    }
}

TEST_F (Dynamics_Test, OutputStaysFiniteForExtremeSettingsAndInput)
{
    for (const bool gate : { false, true })
    {
        SCOPED_TRACE (gate ? "gate" : "compressor");
        auto check = [] (auto& rig) {
            rig.set (threshold, -60.0f);
            rig.set (ratio, 20.0f);
            rig.set (attack, 0.0f);
            rig.set (release, 0.0f);
            rig.set (output, 24.0f);
            rig.set (final_output, 24.0f);
            rig.set_sc (1, "gain", 30.0f);
            rig.set_sc (1, "enabled", 1.0f);
            // 1e6 with 48 dB of output gain is about 2.5e8, far inside the float range, so an
            // infinity or NaN here would come from the processing and not from the size of the
            // signal.
            rig.run (1.0e6f, -1.0e6f, 2048);
            // Follows the huge level with pure silence, whose level in dB is not finite, while the
            // envelopes still hold the loud state.
            rig.run (0.0f, 0.0f, 2048);
            for (int c = 0; c < 2; ++c)
                for (float v : rig.out[c])
                    ASSERT_TRUE (std::isfinite (v));
        };
        // The module type is a template argument, so the choice made at run time needs one branch
        // per type; the generic lambda keeps the checks common.
        if (gate)
        {
            Rig<Gate_Module> rig (info);
            check (rig);
        }
        else
        {
            Rig<Comp_Module> rig (info);
            check (rig);
        }
    }
}

TEST_F (Dynamics_Test, ListenerKindsAndRecordsFollowTheParameters)
{
    EXPECT_TRUE (info.comp.enabled);
    EXPECT_FALSE (info.gate.enabled);
    EXPECT_EQ (info.comp.threshold_db, 0.0f);
    EXPECT_EQ (info.gate.threshold_db, -60.0f);

    Comp_Module comp (info);
    Gate_Module gate (info);
    EXPECT_EQ (comp.getParameterListener (0, 0, 0), &comp.enable.listener);
    EXPECT_EQ (comp.getParameterListener (0, 0, 2), &comp.ratio_listener);
    EXPECT_EQ (gate.getParameterListener (0, 0, 2), &gate.ratio_listener);
    // Here the second argument picks the band. An index past the last band and a kind past the
    // last one both yield null instead of some other listener.
    EXPECT_EQ (comp.getParameterListener (0, 2, 7), &comp.sc_listeners[2]);
    EXPECT_EQ (comp.getParameterListener (0, 3, 7), nullptr);
    EXPECT_EQ (comp.getParameterListener (0, 0, 11), &comp.sc_listen_listener);
    EXPECT_EQ (comp.getParameterListener (0, 0, 12), nullptr);

    // Cleared before the call, so the flag seen afterwards can only come from this one change.
    info.parameters_changed = false;
    comp.getParameterListener (0, 0, 3)->parameterChanged ("compattack", 100.0f);
    EXPECT_TRUE (info.parameters_changed.load());
    // The record keeps times normalised as well: an attack of 100 becomes 1 and a release of 10
    // becomes 0.
    EXPECT_FLOAT_EQ (info.comp.attack_nom, 1.0f);
    comp.getParameterListener (0, 0, 4)->parameterChanged ("comprelease", 10.0f);
    EXPECT_FLOAT_EQ (info.comp.release_nom, 0.0f);
    comp.getParameterListener (0, 0, 2)->parameterChanged ("compratio", 20.0f);
    // The ratio listener works out the curve's derived values at once, without prepare or a block:
    // at ratio 20 the knee is 3 dB and the stored inverse 1/20 = 0.05.
    EXPECT_NEAR (comp.dynamics.knee_db, 3.0f, 1e-5f);
    EXPECT_FLOAT_EQ (comp.dynamics.inv_ratio, 0.05f);

    info.parameters_changed = false;
    gate.getParameterListener (0, 0, 2)->parameterChanged ("gateratio", 2.0f);
    EXPECT_TRUE (info.parameters_changed.load()) << "the gate's ratio moves a control";
    EXPECT_EQ (info.gate.ratio, 2.0f);
    info.parameters_changed = false;
    gate.getParameterListener (0, 0, 6)->parameterChanged ("gatemix", 0.25f);
    // The mix does not raise the flag as the ratio does, and the compressor's own mix stays at 1,
    // so the two records are written separately.
    EXPECT_FALSE (info.parameters_changed.load());
    EXPECT_EQ (info.gate.mix, 0.25f);
    EXPECT_EQ (info.comp.mix, 1.0f);
}

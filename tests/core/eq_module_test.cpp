/*
 * Drives the equaliser module, its side-chain variant and the FFT hand-over buffer from plain test
 * code, with no audio device or host. A rig sends parameter values through the module's own
 * listeners, which update the shared record in Processor_Info, and then runs buffers through the
 * module in place. Results are checked as audio level, as filter coefficients set against a
 * reference design, or as fields of that record. Record targets change as soon as a listener
 * returns, but filters, fades and gliders move only while samples are processed, so tests that
 * look at a final state settle the rig first.
 */
#include "tests/support/Null_Processor.h"
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>
#include <string>

#include "dsp/Auto_Gain.h"
#include "dsp/EQ_Module.h"
#include "processor/Parameter_IDs.h"
#include "processor/Processor_Info.h"

namespace
{
constexpr double PI = 3.141592653589793;

// Only its callback lock is used: the listeners take it.
using Lock_Owner = Null_Processor;

// Maps a parameter word to the kind code that getParameterListener() takes. Codes 0 to 6 all lead
// to the same band listener, which tells the words apart by the parameter ID it receives.
unsigned long band_kind (const std::string& word)
{
    if (word == "enabled") return 0;
    if (word == "gain") return 1;
    if (word == "freq") return 2;
    if (word == "q") return 3;
    if (word == "shape") return 4;
    if (word == "stereo mode") return 5;
    if (word == "balance") return 6;
    // Words without a code of their own, such as "listen", come here. Code 9 still yields the band
    // listener, so set() works for them too.
    return 9;
}

// One EQ module on its own record, driven the way the processor drives it.
struct EQ_Rig
{
    // `module_` selects the slot in the record's arrays as well as the parameter IDs. The
    // processor pointer and the rates must be in place before the module is built and before
    // set_module() below calls a listener, because that listener takes the processor's lock.
    explicit EQ_Rig (double rate_ = 48000.0, int module_ = 0) : rate (rate_), m (module_)
    {
        info.processor = &owner;
        info.host_sample_rate = info.processing_sample_rate = rate;
        info.eq_enabled[m] = true;
        eq = std::make_unique<EQ_Module> (m, info);
        // Some tests pass one far longer block than the 4096 samples announced here, for example
        // 14400 in the bell test at 48 kHz, so run() must not treat this size as a limit.
        eq->prepare ({ rate, 4096, 2 });
        eq->reset_module();
        // With auto gain on, the module would offset the very gain that the level tests measure.
        set_module ("auto_gain_enabled", 0.0f);
    }

    // Takes plain units (Hz, dB, shape number), not a normalised 0 to 1 value. A failed assertion
    // leaves only this function; the calling test carries on.
    void set (int band, const std::string& word, float value)
    {
        auto* l = eq->getParameterListener (0, (unsigned long) band, band_kind (word));
        ASSERT_NE (l, nullptr);
        l->parameterChanged (ID::EQ::band_param (word.c_str()) (m, band), value);
    }

    // Any word other than "enabled" and "output" is sent to the auto gain listener, so a new
    // module parameter needs its own case here.
    void set_module (const std::string& word, float value)
    {
        const unsigned long kind = word == "enabled" ? 7 : word == "output" ? 8 : 10;
        eq->getParameterListener (0, 0, kind)->parameterChanged (ID::EQ::module_param (word.c_str()) (m), value);
    }

    // A band that runs, with its settings reached.
    void band_on (int band, int shape, float freq, float q, float gain_db)
    {
        set (band, "shape", (float) shape);
        set (band, "freq", freq);
        set (band, "q", q);
        set (band, "gain", gain_db);
        set (band, "enabled", 1.0f);
        settle();
    }

    // Runs the module in place: the block refers to the buffer's own memory, so `b` holds the
    // output afterwards. The callback lock is held as it would be during a host callback, and the
    // side-chain block is empty.
    void process (juce::AudioBuffer<float>& b)
    {
        juce::dsp::AudioBlock<float> block (b);
        juce::dsp::AudioBlock<float> side;
        const juce::ScopedLock sl (owner.getCallbackLock());
        eq->run (block, side);
    }

    // Feeds silence to let time pass for fades, glides and meters. A count of 1000 with the
    // default block runs as 512 and then 488 samples; zero or less runs nothing.
    void process_samples (int n, int block = 512)
    {
        juce::AudioBuffer<float> b (2, block);
        while (n > 0)
        {
            const int k = std::min (n, block);
            // The last argument keeps the allocation when the final block is shorter. The clear
            // that follows is needed in each round because process() leaves its output in the
            // buffer.
            b.setSize (2, k, false, false, true);
            b.clear();
            process (b);
            n -= k;
        }
    }

    // 0.4 s is 20 time constants of the 20 ms smoothing. A full-scale fade comes within 0.001
    // after about 6.9 of them, so fades and glides have ended by then.
    void settle() { process_samples ((int) (rate * 0.4)); }

    EQ_Parameters_& rec (int band) { return info.eq_parameters[m][band]; }
    Band& filters (int band) { return info.eq_bands[m][band]; }

    // Members are destroyed in reverse order, so the module goes before the record and the lock
    // owner it works with. Keep `eq` declared after both.
    Lock_Owner owner;
    Processor_Info info;
    std::unique_ptr<EQ_Module> eq;
    double rate;
    int m;
};

// Phase starts at zero on each call. With `right_sign` 1 both channels are equal and L - R is
// silent; with -1 they are opposite and L + R is silent, which the mid and side test relies on.
juce::AudioBuffer<float> sine (double rate, double f, int n, float amp = 0.25f, float right_sign = 1.0f)
{
    juce::AudioBuffer<float> b (2, n);
    for (int i = 0; i < n; ++i)
    {
        const float v = amp * (float) std::sin (2.0 * PI * f * i / rate);
        b.setSample (0, i, v);
        b.setSample (1, i, right_sign * v);
    }
    return b;
}

// Takes the level from sample `from` to the end, so a filter's start-up can be left out. `from`
// must be below the buffer length, and silence gives minus infinity. A sine of amplitude 0.25 has
// a mean square of 0.03125 and reads about -15.05 dB.
double rms_db (const juce::AudioBuffer<float>& b, int ch, int from)
{
    double s = 0.0;
    for (int i = from; i < b.getNumSamples(); ++i)
        s += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return 10.0 * std::log10 (s / (b.getNumSamples() - from));
}

// Reads the gain from the section's current coefficients instead of from audio, so it can catch a
// single moment in the middle of a glide.
double centre_db (const Biquad& b, double f, double fs)
{
    return 20.0 * std::log10 (std::abs (b.response (2.0 * PI * f / fs)));
}

// `b` is the reference. The numerator tolerance grows with the coefficient once it exceeds 1, so a
// b0 of 4 may be off by 4e-6. The feedback terms of a stable section stay below 2 in size, so a
// fixed bound is enough there.
void expect_same (const Biquad_Coefficients& a, const Biquad_Coefficients& b, const std::string& what)
{
    EXPECT_NEAR (a.b0, b.b0, 1e-6 * std::max (1.0, std::abs (b.b0))) << what;
    EXPECT_NEAR (a.b1, b.b1, 1e-6 * std::max (1.0, std::abs (b.b1))) << what;
    EXPECT_NEAR (a.b2, b.b2, 1e-6 * std::max (1.0, std::abs (b.b2))) << what;
    EXPECT_NEAR (a.a1, b.a1, 1e-6) << what;
    EXPECT_NEAR (a.a2, b.a2, 1e-6) << what;
}

// Returns a value, so it can only use a non-fatal check: a failed design is reported and the test
// goes on with whatever `c` then holds.
Biquad_Coefficients design (double fs, float f, float q, float g, int shape)
{
    Biquad_Coefficients c;
    EXPECT_TRUE (design_coeff ((float) fs, f, q, g, shape, c));
    return c;
}
} // namespace

// The band is settled before the tone starts, so only the filter's own start-up remains, and
// measuring the second half leaves that out. Both channels carry the same tone, so one input level
// serves for both.
TEST (EQ_Module, BellAtItsCentreGainsItsGain)
{
    for (double rate : { 48000.0, 192000.0 })
        for (float gain_db : { 12.0f, -6.0f })
        {
            SCOPED_TRACE (std::to_string (rate) + " " + std::to_string (gain_db));
            EQ_Rig rig (rate);
            rig.band_on (2, 3, 1000.0f, 1.0f, gain_db);
            auto b = sine (rate, 1000.0, (int) (rate * 0.3));
            const double in = rms_db (b, 0, b.getNumSamples() / 2);
            rig.process (b);
            EXPECT_NEAR (rms_db (b, 0, b.getNumSamples() / 2) - in, gain_db, 0.02);
            EXPECT_NEAR (rms_db (b, 1, b.getNumSamples() / 2) - in, gain_db, 0.02);
        }
}

TEST (EQ_Module, FadeAndGlideFollowTheirClosedForm)
{
    EQ_Rig rig (48000.0);
    const double k = std::exp (-1.0 / (48000.0 * 0.02));
    EXPECT_NEAR (rig.eq->glide_coefficient, k, 1e-7);

    // Enabling fades in from 0 with the 20 ms coefficient until within 0.001.
    rig.set (2, "enabled", 1.0f);
    // After n samples the remaining distance is k^n. With k = exp(-1/960) it first drops to 0.001
    // at n = 6632, so the fade must still run after 6631 samples and end on the next one, where
    // the value snaps to exactly 1.
    const int fade = (int) std::ceil (std::log (0.001) / std::log (k));
    rig.process_samples (fade - 1, 1000);
    EXPECT_TRUE (rig.rec (2).fading);
    EXPECT_NEAR (rig.rec (2).fade_value, 1.0 - std::pow (k, fade - 1), 1e-5);
    rig.process_samples (1);
    EXPECT_FALSE (rig.rec (2).fading);
    EXPECT_EQ (rig.rec (2).fade_value, 1.0f);

    // An octave up is 0.1003 on the frequency scale.
    rig.settle();
    rig.set (2, "freq", 660.0f);
    const double distance = rig.rec (2).freq_nom - rig.rec (2).freq_nom_current;
    // 9.965784 is log2(1000): one unit of the nominal scale covers a factor of 1000 in frequency,
    // so an octave is about 0.10034 of it.
    EXPECT_NEAR (distance, 1.0 / 9.965784, 1e-5);
    // Same rule as the fade, but starting from a distance of 0.10034 instead of 1, which makes it
    // about 4425 samples.
    const int glide = (int) std::ceil (std::log (0.001 / distance) / std::log (k));
    rig.process_samples (glide - 1, 1000);
    EXPECT_TRUE (rig.filters (2).gliding);
    rig.process_samples (1);
    EXPECT_FALSE (rig.filters (2).gliding);
    EXPECT_EQ (rig.rec (2).freq_nom_current, rig.rec (2).freq_nom);

    // Disabling fades out; afterwards the band is skipped and passes audio untouched.
    rig.set (2, "gain", 12.0f);
    rig.set (2, "enabled", 0.0f);
    // Fading out also covers a distance of 1, so the same count applies. The tone sits on the
    // band's own frequency with 12 dB set, and the comparison has no tolerance, so even a trace of
    // the band left in the output would fail.
    rig.process_samples (fade, 1000);
    EXPECT_FALSE (rig.rec (2).fading);
    auto b = sine (48000.0, 660.0, 2048);
    const auto copy = b;
    rig.process (b);
    for (int i = 0; i < b.getNumSamples(); ++i)
        ASSERT_EQ (b.getSample (0, i), copy.getSample (0, i));
}

// Once a glide ends, every slot runs exactly the design of the targets.
TEST (EQ_Module, SettledSectionsAreTheTargetDesign)
{
    const double fs = 48000.0;
    for (int shape = 0; shape <= 6; ++shape)
        for (int mode : { 0, 1, 2 })
        {
            SCOPED_TRACE ("shape " + std::to_string (shape) + " mode " + std::to_string (mode));
            EQ_Rig rig (fs);
            rig.set (3, "stereo mode", (float) mode);
            rig.set (3, "balance", 0.5f);
            rig.band_on (3, shape, 2000.0f, 1.2f, 9.0f);
            const auto& p = rig.rec (3);
            const auto& band = rig.filters (3);
            const bool two = shape == 0 || shape == 6;
            EXPECT_EQ ((bool) p.two_stage, two);

            // In a two-stage band the user's Q shapes only the first section; the second keeps the
            // fixed SECOND_STAGE_Q_24DB.
            const float q1 = two ? EQ_Scale::q1_of_q (1.2f) : 1.2f;
            const float g1 = std::pow (10.0f, 9.0f / 20.0f);
            // The second setting is read back from the record, so this test ties the filters to
            // the record. How balance produces that setting is checked in the next test.
            const float g2 = EQ_Scale::nom_to_gain (p.gain_nom2);
            const float f2 = EQ_Scale::nom_to_freq (p.freq_nom2);
            // Mode 0 gives both channels the band's main setting. Mode 1 puts the main setting on
            // channel 0 and the balanced one on channel 1, and mode 2 swaps them.
            const bool first_on_ch0 = mode != 2;
            const float fa = first_on_ch0 ? 2000.0f : f2, ga = first_on_ch0 ? g1 : g2;
            const float fb = mode == 0 ? 2000.0f : (first_on_ch0 ? f2 : 2000.0f);
            const float gb = mode == 0 ? g1 : (first_on_ch0 ? g2 : g1);
            expect_same (band.ch0_stage1.c, design (fs, fa, q1, ga, shape), "ch0 stage 1");
            expect_same (band.ch1_stage1.c, design (fs, fb, q1, gb, shape), "ch1 stage 1");
            if (two)
            {
                expect_same (band.ch0_stage2.c, design (fs, fa, SECOND_STAGE_Q_24DB, ga, shape), "ch0 stage 2");
                expect_same (band.ch1_stage2.c, design (fs, fb, SECOND_STAGE_Q_24DB, gb, shape), "ch1 stage 2");
            }
        }
}

TEST (EQ_Module, SecondChannelFollowsTheBalance)
{
    EQ_Rig rig (48000.0);
    rig.set (0, "stereo mode", 1.0f);
    rig.set (0, "balance", 1.0f);
    rig.band_on (0, 1, 200.0f, 0.71f, 0.0f);
    expect_same (rig.filters (0).ch1_stage1.c, rig.filters (0).ch0_stage1.c, "balance 1");

    // Balance 0 moves a low cut's second channel to 10 Hz, a high cut's to
    // Nyquist, a bell's gain to 0 dB.
    rig.set (0, "balance", 0.0f);
    // No samples are processed between these changes and checks: the listener itself recomputes
    // the second channel's target whenever balance, shape or gain changes.
    EXPECT_NEAR (rig.rec (0).freq2, 10.0f, 1e-3f);
    rig.set (0, "shape", 5.0f);
    EXPECT_NEAR (rig.rec (0).freq2, 20000.0f, 1.0f);
    rig.set (0, "shape", 3.0f);
    rig.set (0, "gain", 12.0f);
    EXPECT_NEAR (rig.rec (0).gain2, 1.0f, 1e-6f);
    rig.set (0, "balance", 0.5f);
    // Balance works on decibels: half of 12 dB is 6 dB. Halfway in linear gain would be (1 + 3.98)
    // / 2 = 2.49, or about 7.9 dB.
    EXPECT_NEAR (20.0f * std::log10 (rig.rec (0).gain2), 6.0f, 1e-3f);

    // A 24 dB band at Q 0.70711 is a fourth-order Butterworth pair.
    rig.band_on (1, 0, 500.0f, 0.70711f, 0.0f);
    Biquad_Coefficients c;
    // The one user Q is split into two unequal section Qs. Two sections at 0.70711 each would be 6
    // dB down at 500 Hz, while a Butterworth pair is 3 dB down.
    ASSERT_TRUE (design_matched_high_pass (48000.0, 500.0, BUTTERWORTH_Q1, c));
    expect_same (rig.filters (1).ch0_stage1.c, c, "first stage");
    ASSERT_TRUE (design_matched_high_pass (48000.0, 500.0, BUTTERWORTH_Q2, c));
    expect_same (rig.filters (1).ch0_stage2.c, c, "second stage");
}

TEST (EQ_Module, StereoModeSwapDuringAGlideDoesNotJump)
{
    const double fs = 48000.0, f = 1000.0;
    EQ_Rig rig (fs);
    rig.set (2, "stereo mode", 1.0f); // left carries the band, right stays at 0 dB
    rig.band_on (2, 3, (float) f, 1.0f, 0.0f);
    rig.set (2, "gain", 12.0f);
    // 400 samples cover 1 - exp(-400/960) = 0.34 of the way, which leaves the left channel well
    // between its old and new gain.
    rig.process_samples (400);
    const double left = centre_db (rig.filters (2).ch0_stage1, f, fs);
    const double right = centre_db (rig.filters (2).ch1_stage1, f, fs);
    // These guards make sure the swap really falls inside a glide. With the left channel already
    // at either end, the checks below would say little about a swap on the move.
    ASSERT_GT (left, 3.0);
    ASSERT_LT (left, 11.0);
    ASSERT_NEAR (right, 0.0, 1e-6);

    rig.set (2, "stereo mode", 2.0f);
    // The current positions must change places together with the targets. One sample then moves a
    // channel by at most about 12 / 960 = 0.0125 dB, inside the 0.05 allowed; swapping only the
    // targets would show up as a jump of several dB.
    rig.process_samples (1);
    // Each channel goes on from where it was, toward its new setting.
    EXPECT_NEAR (centre_db (rig.filters (2).ch0_stage1, f, fs), left, 0.05);
    EXPECT_NEAR (centre_db (rig.filters (2).ch1_stage1, f, fs), right, 0.05);
    rig.settle();
    EXPECT_NEAR (centre_db (rig.filters (2).ch0_stage1, f, fs), 0.0, 1e-4);
    EXPECT_NEAR (centre_db (rig.filters (2).ch1_stage1, f, fs), 12.0, 1e-4);
}

TEST (EQ_Module, GainSurvivesAnyOrderOfChanges)
{
    const double fs = 48000.0;
    // As a state restore may deliver it: gain while the band is still a cut.
    EQ_Rig first (fs);
    first.set (0, "gain", 6.0f);
    // 6 dB is 10^(6/20) = 10^0.3. The gain must be stored even while the current shape makes no
    // use of it, or the later change to a bell would start from an old value.
    EXPECT_NEAR (first.rec (0).gain, std::pow (10.0f, 0.3f), 1e-6f);
    first.set (0, "freq", 500.0f);
    first.set (0, "q", 1.0f);
    first.set (0, "shape", 3.0f);
    first.set (0, "enabled", 1.0f);
    first.settle();
    EXPECT_NEAR (centre_db (first.filters (0).ch0_stage1, 500.0, fs), 6.0, 1e-4);
    // The same once more on a band that is already running: the gain arrives during a spell as a
    // cut and must apply when the bell returns.
    first.set (0, "shape", 1.0f);
    first.set (0, "gain", -9.0f);
    first.set (0, "shape", 3.0f);
    first.settle();
    EXPECT_NEAR (centre_db (first.filters (0).ch0_stage1, 500.0, fs), -9.0, 1e-4);

    EQ_Rig second (fs);
    second.set (0, "shape", 3.0f);
    second.band_on (0, 3, 500.0f, 1.0f, -9.0f);
    // The coefficients may depend only on the final settings, not on the path that led there.
    expect_same (first.filters (0).ch0_stage1.c, second.filters (0).ch0_stage1.c, "either order");
}

TEST (EQ_Module, MidAndSideModesTouchOnlyTheirSignal)
{
    const double fs = 48000.0;
    struct Case
    {
        int mode;
        // The sign for the right channel that puts the whole tone into the signal this mode
        // filters; the opposite sign puts it into the other one.
        float right_sign_filtered;
    };
    // Mid mode filters L + R, side mode L - R; a cut at balance 0 leaves the
    // other signal alone.
    for (const Case k : { Case { 3, 1.0f }, Case { 4, -1.0f } })
    {
        SCOPED_TRACE (k.mode);
        EQ_Rig rig (fs);
        rig.set (1, "stereo mode", (float) k.mode);
        rig.set (1, "balance", 0.0f);
        rig.band_on (1, 1, 4000.0f, 0.71f, 0.0f);

        // The tolerance leaves room for rounding in the conversion to sum and difference and back,
        // unlike the exact match asked of left mode below.
        auto untouched = sine (fs, 200.0, 4800, 0.25f, -k.right_sign_filtered);
        const auto copy = untouched;
        rig.process (untouched);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < untouched.getNumSamples(); ++i)
                ASSERT_NEAR (untouched.getSample (ch, i), copy.getSample (ch, i), 1e-7f);

        // 200 Hz lies a factor of 20 below the 4000 Hz cut. A second-order slope takes off about
        // 40 * log10(20) = 52 dB there, so the limit of -40 dB leaves some margin.
        auto filtered = sine (fs, 200.0, 9600, 0.25f, k.right_sign_filtered);
        const double before = rms_db (filtered, 0, 4800);
        rig.process (filtered);
        EXPECT_LT (rms_db (filtered, 0, 4800) - before, -40.0);
        EXPECT_LT (rms_db (filtered, 1, 4800) - before, -40.0);
    }

    // Left mode with a cut at balance 0: the right channel passes bit-exact.
    EQ_Rig rig (fs);
    rig.set (1, "stereo mode", 1.0f);
    rig.set (1, "balance", 0.0f);
    rig.band_on (1, 5, 300.0f, 0.71f, 0.0f);
    auto b = sine (fs, 2000.0, 4800);
    const auto copy = b;
    rig.process (b);
    // A high cut even at 20 kHz would alter the samples slightly, so exact equality shows that the
    // right channel does not pass through one.
    for (int i = 0; i < b.getNumSamples(); ++i)
        ASSERT_EQ (b.getSample (1, i), copy.getSample (1, i));
    EXPECT_LT (rms_db (b, 0, 2400) - rms_db (copy, 0, 2400), -20.0);
}

TEST (EQ_Module, ListenPlaysTheListenDesign)
{
    const double fs = 48000.0;
    // Bandwidth edge of a band: r solves r - 1/r = 1/q, so the edges lie at f * r and f / r for
    // `sign` 1 and -1. The factor sin(w)/w pulls them together as f nears Nyquist. For 1000 Hz at
    // Q 2, r is 1.281 and the edges come to about 1280 and 781 Hz.
    const auto edge = [fs] (double f, double q, double sign) {
        const double w = 2.0 * PI * f / fs, k = 0.5 / q, r = k + std::sqrt (k * k + 1.0);
        return f * std::pow (r, sign * std::sin (w) / w);
    };
    struct Case
    {
        int shape;
        float freq, q;
        int kind; // 0 low-pass, 1 high-pass, 2 band-pass, 3 identity
        double design_freq;
        double q1, q2; // q2 0: one stage
    };
    // Shapes 0 to 2 play what lies below them, shapes 4 to 6 what lies above, and shape 3 the band
    // itself. Shapes 2 and 4 use the bandwidth edge as corner, not their own frequency. In the
    // identity row, r is about 40, which puts the edge near 0.5 Hz.
    const Case cases[] {
        { 0, 300.0f, 0.71f, 0, 300.0, BUTTERWORTH_Q1, BUTTERWORTH_Q2 },
        { 1, 300.0f, 2.0f, 0, 300.0, LISTEN_CUT_Q, 0.0 },
        { 2, 200.0f, 0.71f, 0, edge (200.0, 0.71f, 1.0), BUTTERWORTH_Q1, BUTTERWORTH_Q2 },
        { 3, 1000.0f, 2.0f, 2, 1000.0, 2.0f, 0.0 },
        { 4, 3000.0f, 0.71f, 1, edge (3000.0, 0.71f, -1.0), BUTTERWORTH_Q1, BUTTERWORTH_Q2 },
        { 4, 20.0f, 0.025f, 3, edge (20.0, 0.025f, -1.0), 0.0, 0.0 }, // edge below 10 Hz: plays unchanged
        { 5, 6000.0f, 0.71f, 1, 6000.0, LISTEN_CUT_Q, 0.0 },
        { 6, 6000.0f, 3.0f, 1, 6000.0, BUTTERWORTH_Q1, BUTTERWORTH_Q2 },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE ("shape " + std::to_string (k.shape) + " f " + std::to_string (k.freq));
        EQ_Rig rig (fs);
        rig.set (4, "listen", 1.0f);
        rig.band_on (4, k.shape, k.freq, k.q, 6.0f);
        const auto& band = rig.filters (4);
        // While listening, the stage count follows the listen design and not the shape: shapes 2
        // and 4 run two stages here but one in normal use. The identity case also counts as two
        // stages.
        EXPECT_EQ ((bool) rig.rec (4).two_stage, k.q2 != 0.0 || k.kind == 3);
        // For kind 3 no design runs and the default coefficients are returned, so both stages must
        // match those. The band's 6 dB gain appears in none of the designs: listening ignores it.
        const auto expected = [&] (double q) {
            Biquad_Coefficients c;
            if (k.kind == 0) EXPECT_TRUE (design_matched_low_pass (fs, k.design_freq, q, c));
            if (k.kind == 1) EXPECT_TRUE (design_matched_high_pass (fs, k.design_freq, q, c));
            if (k.kind == 2) EXPECT_TRUE (design_matched_band_pass (fs, k.design_freq, q, c));
            return c;
        };
        expect_same (band.ch0_stage1.c, expected (k.q1), "stage 1");
        expect_same (band.ch1_stage1.c, expected (k.q1), "channel 1");
        if (k.q2 != 0.0 || k.kind == 3)
            expect_same (band.ch0_stage2.c, expected (k.q2), "stage 2");
        if (k.shape == 2 || k.shape == 4)
            EXPECT_NEAR (rig.rec (4).listen_edge_freq, k.design_freq, 1e-3 * k.design_freq);
        if (k.shape == 3)
        {
            EXPECT_NEAR (rig.rec (4).listen_high_freq, edge (1000.0, 2.0, 1.0), 0.01);
            EXPECT_NEAR (rig.rec (4).listen_low_freq, edge (1000.0, 2.0, -1.0), 0.01);
        }
        if (k.kind == 3)
        {
            auto b = sine (fs, 50.0, 4800);
            const auto copy = b;
            rig.process (b);
            for (int i = 0; i < b.getNumSamples(); ++i)
                ASSERT_EQ (b.getSample (0, i), copy.getSample (0, i));
        }
    }
}

TEST (EQ_Module, MetersFollowPeaksAndDecayToTheFloor)
{
    EQ_Rig rig (48000.0);
    rig.set_module ("output", -6.0f);
    // The output meter reads the signal after the output gain, so measuring before the glide has
    // ended would give a level between 0 and -6 dB of gain.
    rig.process_samples ((int) (48000 * 0.5)); // let the output glider arrive
    juce::AudioBuffer<float> b (2, 512);
    for (int i = 0; i < 512; ++i)
    {
        b.setSample (0, i, 0.5f);
        // A negative value checks that the meter takes the magnitude: 0.25 reads -12.04 dB.
        b.setSample (1, i, -0.25f);
    }
    rig.process (b);
    EXPECT_NEAR (rig.info.eq_input_level_db[0][0].load(), -6.0206f, 1e-3f);
    EXPECT_NEAR (rig.info.eq_input_level_db[1][0].load(), -12.0412f, 1e-3f);
    EXPECT_NEAR (rig.info.eq_output_level_db[0][0].load(), -12.0206f, 2e-3f);

    // From 0.5 the peak decays by 0.99992 per sample until 0.001, then reads -100.
    const int to_floor = (int) std::ceil (std::log (0.002) / std::log (0.99992));
    // The count is about 77680 samples. 200 before it the peak is still just above 0.001, near
    // -59.9 dB; 200 after it the meter must have dropped straight to -100.
    rig.process_samples (to_floor - 200);
    const float db = rig.info.eq_input_level_db[0][0].load();
    EXPECT_GT (db, -100.0f);
    EXPECT_NEAR (db, 20.0 * std::log10 (0.5 * std::pow (0.99992, to_floor - 200)), 0.1);
    rig.process_samples (400);
    EXPECT_EQ (rig.info.eq_input_level_db[0][0].load(), -100.0f);
    EXPECT_EQ (rig.info.eq_output_level_db[1][0].load(), -100.0f);
}

TEST (EQ_Module, AutoGainTargetsTheInverseMeanOfTheEnabledBands)
{
    const double fs = 48000.0;
    EQ_Rig rig (fs);
    const float g = std::pow (10.0f, 12.0f / 20.0f);
    rig.band_on (2, 3, 1000.0f, 1.0f, 12.0f);
    const double m = auto_gain_mean (g, 1000.0f, 1.0f, 3, fs);
    // The target is kept up to date by the listeners even though the rig has auto gain switched
    // off; only the glider depends on the switch.
    EXPECT_NEAR (rig.info.eq_auto_gain_db[0], 20.0 * std::log10 (1.0 / m), 1e-4);

    // A second enabled band multiplies in; disabling takes it out again.
    rig.band_on (0, 1, 200.0f, 0.71f, 0.0f);
    // calc_auto_gain() gives the factor for one channel, so a band that acts on both channels
    // enters squared.
    const double cut = calc_auto_gain (1.0f, 200.0f, 0.71f, 1, fs);
    EXPECT_NEAR (rig.info.eq_auto_gain_db[0], 20.0 * std::log10 (cut * cut / m), 1e-4);
    rig.set (0, "enabled", 0.0f);
    EXPECT_NEAR (rig.info.eq_auto_gain_db[0], 20.0 * std::log10 (1.0 / m), 1e-4);

    // Left mode: each channel counts with its own setting, 0 dB on the right.
    rig.set (2, "stereo mode", 1.0f);
    // Only the left channel still has the 12 dB bell, so the correction in dB is half of what it
    // was with both.
    EXPECT_NEAR (rig.info.eq_auto_gain_db[0], 20.0 * std::log10 (std::sqrt (1.0 / m)), 1e-4);

    // Switched off, the glider is frozen; switched on, it glides to the target.
    const float frozen = rig.eq->auto_gain_glider.current_db;
    rig.settle();
    EXPECT_EQ (rig.eq->auto_gain_glider.current_db, frozen);
    rig.set_module ("auto_gain_enabled", 1.0f);
    rig.settle();
    EXPECT_NEAR (rig.eq->auto_gain_glider.current_db, rig.info.eq_auto_gain_db[0], 1e-6);
}

TEST (EQ_Module, ListenersAnswerTheirKindCodes)
{
    EQ_Rig rig (44100.0, 1);
    EXPECT_EQ (rig.eq->getParameterListener (0, 0, 7), &rig.eq->enable.listener);
    EXPECT_EQ (rig.eq->getParameterListener (0, 0, 8), &rig.eq->output_listener);
    EXPECT_EQ (rig.eq->getParameterListener (0, 0, 10), &rig.eq->auto_gain_listener);
    for (unsigned long kind : { 0ul, 1ul, 2ul, 3ul, 4ul, 5ul, 6ul, 9ul })
        EXPECT_EQ (rig.eq->getParameterListener (0, 5, kind), &rig.eq->band_listeners[5]);
    // Bands run from 0 to 5; an index past the end gives null instead of a neighbour's listener.
    EXPECT_EQ (rig.eq->getParameterListener (0, 6, 2), nullptr);

    // Module 1 answers "eqbot" IDs; words that are not band words change nothing.
    rig.set (1, "freq", 5000.0f);
    EXPECT_EQ (rig.rec (1).freq, 5000.0f);
    // An unknown word, an ID too short to hold a band word, and a known word with NaN. In the last
    // call only the value can make the listener ignore it.
    rig.eq->band_listeners[1].parameterChanged ("eqbot2xyz", 3.0f);
    rig.eq->band_listeners[1].parameterChanged ("eqb", 3.0f);
    rig.eq->band_listeners[1].parameterChanged ("eqbot2freq", std::nanf (""));
    EXPECT_EQ (rig.rec (1).freq, 5000.0f);

    // Codes out of range are held to the nearest valid one.
    rig.set (1, "shape", 1e20f);
    // 1e20 does not fit an int, and converting such a float is undefined in C++, so the value has
    // to be limited before the conversion.
    EXPECT_EQ (rig.rec (1).shape, 6);
    rig.set (1, "stereo mode", -5.0f);
    EXPECT_EQ (rig.rec (1).stereo_mode, 0);
}

TEST (EQ_Module, BadInputStaysFinite)
{
    const double fs = 48000.0;
    EQ_Rig rig (fs);
    for (int band = 0; band < 6; ++band)
        rig.band_on (band, 3, 200.0f * (band + 1), 40.0f, 30.0f);

    juce::AudioBuffer<float> b (2, 256);
    b.clear();
    b.setSample (0, 10, std::nanf (""));
    b.setSample (1, 20, std::numeric_limits<float>::infinity());
    // A NaN that enters a recursive filter's state stays there for good. The check is therefore
    // made on the next buffer, which holds only finite samples and comes out finite only if the
    // state has recovered.
    rig.process (b);
    auto loud = sine (fs, 1000.0, 4096, 65536.0f);
    rig.process (loud);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < loud.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (loud.getSample (ch, i)));

    juce::AudioBuffer<float> empty (2, 0);
    rig.process (empty);
}

// The side-chain records and listeners work without a main equaliser.
TEST (EQ_Module, SideChainBandsStandAlone)
{
    Lock_Owner owner;
    Processor_Info info;
    info.processor = &owner;
    info.processing_sample_rate = 48000.0;
    SC_EQ_Parameters records[3] { SC_EQ_Parameters (0), SC_EQ_Parameters (1), SC_EQ_Parameters (2) };
    Bands<3> bands;
    // The listener is given the address of this coefficient, and of the record and filters above,
    // so all of them must outlive it; declaring it last ensures that.
    float glide = std::exp (-1.0f / (48000.0f * 0.02f));
    EQ_Params_Listener<SC_EQ_Type> listener (&glide, 1, &bands[1], &records[1], &records[0], nullptr, &info);
    EXPECT_EQ (records[0].shape, 1);
    EXPECT_EQ (records[1].shape, 3);
    EXPECT_EQ (records[2].shape, 5);
    EXPECT_EQ (records[2].freq, 10000.0f);

    listener.parameterChanged (ID::Gate::sc_eq_param ("gain") (1), 12.0f);
    listener.parameterChanged (ID::Gate::sc_eq_param ("enabled") (1), 1.0f);
    EXPECT_NEAR (records[1].gain_db, 12.0f, 1e-5f);

    auto b = sine (48000.0, 1000.0, 48000);
    const double in = rms_db (b, 0, 24000);
    juce::dsp::AudioBlock<float> block (b);
    // The band processor is called directly, without EQ_Rig::process(), so the test takes the
    // callback lock itself.
    const juce::ScopedLock sl (owner.getCallbackLock());
    EQ_Band_Processor<SC_EQ_Type>::configure_and_process_band (block, bands[1], records[1], listener);
    // The fade and the gain glide run inside this one call. The second half starts after 24000
    // samples, or 25 time constants, when both are long over.
    EXPECT_NEAR (rms_db (b, 0, 24000) - in, 12.0, 0.02);
    EXPECT_NEAR (rms_db (b, 1, 24000) - in, 12.0, 0.02);
}

TEST (FFT_Fifo, HandsOverTheLatestWindowEveryHop)
{
    FFT_Fifo fifo;
    // Pushes below reach 300 samples, so push() has to mix down in pieces of at most the size
    // given here.
    fifo.prepare (100);

    // The window's mean is 1.
    double sum = 0.0;
    for (float w : fifo.window)
        sum += w;
    // A mean of 1 means that windowing does not change the level read for a steady tone.
    EXPECT_NEAR (sum / FFT_Fifo::fft_size, 1.0, 1e-6);
    EXPECT_EQ (fifo.window[0], 0.0f);

    std::vector<float> left, right;
    juce::Random r (3);
    int fed = 0;
    const auto feed = [&] (int n) {
        // Odd chunk sizes, larger than the mono scratch too.
        while (n > 0)
        {
            const int k = std::min (n, 1 + r.nextInt (300));
            std::vector<float> l (k), rr (k);
            for (int i = 0; i < k; ++i)
            {
                l[i] = r.nextFloat();
                rr[i] = r.nextFloat();
                left.push_back (l[i]);
                right.push_back (rr[i]);
            }
            fifo.push (l.data(), rr.data(), k);
            fed += k;
            n -= k;
        }
    };
    // Checks the hand-over buffer against the recorded input: the first half holds the mono mean
    // of the fft_size samples before `end`, oldest first and not yet windowed, and the second half
    // is zero. `end` must lie between fft_size and the number of samples fed.
    const auto window_ends_at = [&] (int end) {
        for (int i = 0; i < FFT_Fifo::fft_size; ++i)
        {
            const int s = end - FFT_Fifo::fft_size + i;
            if (fifo.fft_data[i] != (left[s] + right[s]) * 0.5f)
                return false;
        }
        for (int i = FFT_Fifo::fft_size; i < 2 * FFT_Fifo::fft_size; ++i)
            if (fifo.fft_data[i] != 0.0f)
                return false;
        return true;
    };

    // A full window is handed over only when the sample after it arrives: 2048 samples are not
    // enough, and the 2049th triggers the copy without being part of it.
    feed (2048);
    EXPECT_FALSE (fifo.data_ready.load());
    feed (1);
    ASSERT_TRUE (fifo.data_ready.load());
    EXPECT_TRUE (window_ends_at (2048));

    // While the editor holds the window, nothing new is written.
    std::fill (fifo.fft_data + FFT_Fifo::fft_size, fifo.fft_data + 2 * FFT_Fifo::fft_size, 7.0f);
    // These samples cross the hop boundaries at 2304, 2560 and 2816. A hand-over at any of them
    // would have zeroed the second half, so the 7 would be gone.
    feed (1000);
    EXPECT_EQ (fifo.fft_data[FFT_Fifo::fft_size], 7.0f);

    // Cleared: the next hop boundary hands over the latest 2048 samples.
    fifo.data_ready.store (false);
    // 3049 samples have been fed, so this adds 23 and stops right at the boundary at 3072. The
    // window that follows spans samples 1024 to 3071, which shows that input was still collected
    // while the buffer was held.
    feed (2048 + 256 * 4 - fed);
    EXPECT_FALSE (fifo.data_ready.load());
    feed (1);
    ASSERT_TRUE (fifo.data_ready.load());
    EXPECT_TRUE (window_ends_at (2048 + 256 * 4));
}

/*
 * Checks the enable fade of a module, the smoothed gain in dB and the width, pan and balance
 * stages by feeding constant signals and comparing single samples with values worked out by
 * formula. Most changes are injected by calling a listener's parameterChanged directly, and the
 * next run or process call shows their effect. The fade tests drive Fake_Module and call prepare
 * first, because the fade speed depends on the sampling rate. Fade and gain positions carry over
 * from one block to the next, so the order of blocks within a test matters.
 */
#include "tests/support/test_helpers.h"

#include "dsp/Global_Modules.h"

namespace
{
struct Fake_Module : DSP_Module
{
    // The base class receives the address of `on` before that member is initialised; the `false`
    // initialiser runs after the base constructor, so the module starts switched off.
    explicit Fake_Module (Processor_Info& info) : DSP_Module (info, &on) {}
    juce::AudioProcessorValueTreeState::Listener* getParameterListener (unsigned long, unsigned long, unsigned long) override { return nullptr; }
    void prepare_module (const juce::dsp::ProcessSpec&) override {}
    // The count tells switching on, which resets, from switching off, which must not.
    void reset_module() override { ++resets; }
    // The "processed" signal is silence, so the output is the dry share.
    void process_module (juce::dsp::AudioBlock<float>& block, juce::dsp::AudioBlock<float>&) override { block.clear(); }
    void sampling_rate_changed_module (double) override {}
    Relaxed<bool> on = false;
    int resets = 0;
};

struct Framework : ::testing::Test
{
    SolvaneAudioProcessor processor;
    Processor_Info& info = processor.processor_info;
};

// With 1.0 in every sample and a module that outputs silence, a sample read back is the dry share
// itself. Processing overwrites the buffer, so each block under test gets a new one.
juce::AudioBuffer<float> ones (int n)
{
    juce::AudioBuffer<float> b (2, n);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), 1.0f, n);
    return b;
}
} // namespace

TEST_F (Framework, EnableFadeFollowsTheOnePoleLawAndEndsWithinTheSnapWindow)
{
    Fake_Module m (info);
    const double rate = 48000.0;
    m.prepare ({ rate, 16384, 2 });
    EXPECT_EQ (m.enable.current, 0.0f);
    EXPECT_FALSE (m.enable.fading);

    m.enable.listener.parameterChanged ("enabled", 1.0f);
    EXPECT_EQ (m.resets, 1) << "switching on resets the module first";
    EXPECT_TRUE (m.on);

    const float c = (float) std::exp (-1.0 / (rate * 0.034));
    auto b = ones (16384);
    juce::dsp::AudioBlock<float> block (b), sc (b);
    m.run (block, sc);
    // Output = dry x (1 - current); current after i+1 samples = 1 - c^(i+1).
    for (int i : { 0, 10, 100, 1000 })
        EXPECT_NEAR (b.getSample (0, i), std::pow (c, (float) (i + 1)), 1e-4f) << i;
    // Solves c^n = 0.001 for n. With c = exp(-1/1632) that is about 11274 samples, which fits in
    // the 16384 of the block. The checks stay a sample or two off this point to allow for
    // rounding.
    const int end = (int) std::ceil (std::log (0.001) / std::log ((double) c));
    EXPECT_GT (b.getSample (1, end - 2), 0.0f);
    EXPECT_EQ (b.getSample (1, end + 1), 0.0f) << "after the snap the block is fully processed";
    EXPECT_FALSE (m.enable.fading);

    // Off again: no reset, fade back toward the dry signal, then skipped.
    m.enable.listener.parameterChanged ("enabled", 0.0f);
    EXPECT_EQ (m.resets, 1);
    auto b2 = ones (16384);
    juce::dsp::AudioBlock<float> block2 (b2);
    m.run (block2, sc);
    // The first sample takes the blend from 1 down to c, so the dry share is 1 - c, about 0.0006.
    EXPECT_NEAR (b2.getSample (0, 0), 1.0f - c, 1e-5f);
    EXPECT_EQ (b2.getSample (0, 16383), 1.0f) << "once the fade reaches 0 the rest is dry";
    auto b3 = ones (64);
    juce::dsp::AudioBlock<float> block3 (b3);
    m.run (block3, sc);
    EXPECT_EQ (b3.getSample (0, 10), 1.0f) << "a settled, disabled module is skipped";
}

TEST_F (Framework, ReversingDuringAFadeResumesFromTheCurrentBlend)
{
    Fake_Module m (info);
    m.prepare ({ 48000.0, 256, 2 });
    m.enable.listener.parameterChanged ("enabled", 1.0f);
    auto b = ones (256);
    juce::dsp::AudioBlock<float> block (b), sc (b);
    m.run (block, sc);
    // 256 samples against a time constant of 1632 bring the blend to about 0.145, well inside the
    // fade.
    const float mid = m.enable.current;
    ASSERT_GT (mid, 0.0f);
    ASSERT_LT (mid, 1.0f);
    m.enable.listener.parameterChanged ("enabled", 0.0f);
    auto b2 = ones (1);
    juce::dsp::AudioBlock<float> block2 (b2);
    m.run (block2, sc);
    // A block of one sample isolates a single step: falling toward 0 multiplies the blend by the
    // coefficient. A fade restarted from 1 would give the coefficient itself.
    EXPECT_NEAR (m.enable.current, mid * m.enable.coefficient, 1e-6f);
}

TEST (Smoothed_Gain, SnapsInsideTheWindowGlidesOutsideAndSilencesAtMinus100)
{
    Relaxed<float> target = 0.0f;
    Smoothed_Gain_Module g (&target);
    g.coefficient = 0.999f;
    auto b = ones (8);
    juce::dsp::AudioBlock<float> block (b);

    target = 0.09f; // within 0.1 dB: one constant gain at once
    g.process (block);
    EXPECT_FLOAT_EQ (b.getSample (0, 7), std::pow (10.0f, 0.09f * 0.05f));
    EXPECT_EQ (g.current_db, 0.09f);

    target = -20.0f;
    auto b2 = ones (3);
    juce::dsp::AudioBlock<float> block2 (b2);
    g.process (block2);
    // The glide starts from the 0.09 dB left by the snap above, so its first value is -20 + 0.999
    // x 20.09 = 0.0699 dB.
    float cur = 0.09f;
    for (int i = 0; i < 3; ++i)
    {
        cur = -20.0f + 0.999f * (cur + 20.0f);
        EXPECT_FLOAT_EQ (b2.getSample (1, i), std::pow (10.0f, cur * 0.05f));
    }

    target = -100.0f;
    // Starting 0.05 dB from the target makes this block snap, and -100 dB must then give exact
    // zeros, not a gain of 0.00001.
    g.current_db = -100.05f;
    auto b3 = ones (4);
    juce::dsp::AudioBlock<float> block3 (b3);
    g.process (block3);
    EXPECT_EQ (b3.getSample (0, 3), 0.0f);
    EXPECT_EQ (b3.getSample (1, 0), 0.0f);
}

TEST (Width_Pan, MatrixTable)
{
    struct Case { float width, pan; float ll, rl, lr, rr; };
    // 0.70794576 is -3 dB and 0.5 about -6.02 dB; in the table -100 marks a path that is closed.
    const float m3 = 20.0f * std::log10 (0.70794576f);
    const float half = 20.0f * std::log10 (0.5f);
    const Case cases[] {
        { 1.0f, 0.0f, 0.0f, -100.0f, -100.0f, 0.0f },   // identity
        { 0.0f, 0.0f, half, half, half, half },         // mono
        { -1.0f, 0.0f, -100.0f, 0.0f, 0.0f, -100.0f },  // swapped
        { -3.0f, 0.0f, -100.0f, 0.0f, 0.0f, -100.0f },  // beyond -1 the same
        { 2.0f, 0.0f, 0.0f, -100.0f, -100.0f, 0.0f },   // beyond 1 no cross-feed
        { 1.0f, 1.0f, -100.0f, -100.0f, 0.0f, m3 },     // hard right
        { 1.0f, -1.0f, m3, 0.0f, -100.0f, -100.0f },    // hard left
    };
    SolvaneAudioProcessor p;
    auto& w = p.width_pan_module;
    for (const auto& c : cases)
    {
        // Each row sets both values, so nothing is left over from the row before.
        w.width_listener.parameterChanged ("width", c.width);
        w.pan_listener.parameterChanged ("pan", c.pan);
        // The order follows matrix_db: left to left, right to left, left to right, right to right.
        const float expected[] { c.ll, c.rl, c.lr, c.rr };
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR (w.matrix_db[j], expected[j], 1e-3f) << "width " << c.width << " pan " << c.pan << " gain " << j;
    }
}

TEST (Width_Pan, AppliesTheMatrixAndBalanceClamps)
{
    auto p = test::make_processor (48000.0, 256);
    test::set_param (*p, "width", -1.0f);
    test::settle (*p);
    auto b = test::make_buffer (*p, 256);
    for (int i = 0; i < 256; ++i)
    {
        b.setSample (0, i, 0.25f);
        b.setSample (1, i, -0.5f);
    }
    test::process (*p, b);
    EXPECT_FLOAT_EQ (b.getSample (0, 100), -0.5f);
    EXPECT_FLOAT_EQ (b.getSample (1, 100), 0.25f);

    // Balance: the balanced rule keeps the near side at unity; values beyond
    // the range are clamped before they reach the panner.
    test::set_param (*p, "width", 1.0f);
    for (auto [balance, right] : { std::pair { -0.5f, 0.5f }, std::pair { -7.0f, 0.0f } })
    {
        // The parameter's own range is -1 to 1, so -7 can reach the module just by calling the
        // listener.
        p->lr_balance_module.listener.parameterChanged ("lr balance", balance);
        test::settle (*p);
        auto c = test::make_buffer (*p, 256);
        for (int i = 0; i < 256; ++i)
            c.setSample (0, i, 1.0f), c.setSample (1, i, 1.0f);
        test::process (*p, c);
        EXPECT_FLOAT_EQ (c.getSample (0, 200), 1.0f) << balance;
        EXPECT_NEAR (c.getSample (1, 200), right, 1e-6f) << balance;
    }
}

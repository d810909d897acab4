#include "tests/support/test_helpers.h"

#include "processor/Processor_Info.h"

namespace
{
void process_bypassed (SolvaneAudioProcessor& p, juce::AudioBuffer<float>& b)
{
    juce::MidiBuffer midi;
    const juce::ScopedLock sl (p.getCallbackLock());
    p.processBlockBypassed (b, midi);
}
} // namespace

// While the host bypasses us and the chain rests, the meters show what passes
// and the compressor no reduction from before the bypass; the editor still
// sees audio arrive, so it does not put the passing levels at rest.
TEST (HostBypassMeters, ARestingChainShowsWhatPassesAndNoReduction)
{
    auto p = test::make_processor (48000.0, 512, 2, false);
    test::set_param (*p, "compthreshold", -40.0f);
    for (int i = 0; i < 40; ++i)
    {
        auto b = test::make_buffer (*p, 512);
        test::fill_noise (b, 0, 2, 0.5f, i + 1);
        test::process (*p, b);
    }
    ASSERT_LT (p->processor_info.comp_gain_reduction_db.get (0), -3.0f) << "the compressor must be reducing";

    p->audio_activity.went_quiet (0.0);
    // Half a second settles the fade; the chain rests from then on.
    for (int i = 0; i < 60; ++i)
    {
        auto b = test::make_buffer (*p, 512);
        test::fill_noise (b, 0, 2, 0.5f, 100 + i);
        process_bypassed (*p, b);
        EXPECT_FALSE (p->audio_activity.went_quiet (1000.0 * (i + 1))) << "block " << i;
    }
    EXPECT_EQ (p->processor_info.comp_gain_reduction_db.get (0), 0.0f);
    EXPECT_EQ (p->processor_info.gate_gain_reduction_db.get (0), 0.0f);
    EXPECT_GT (p->processor_info.input_level_db.get (0), -10.0f);
    EXPECT_GT (p->processor_info.output_level_db.get (0), -10.0f);
}

// Loud bursts, long silences and broken samples: the output must stay finite
// and free of subnormal numbers, and every module must run with denormals
// flushed so that silence costs what signal costs.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <xmmintrin.h>
#include <cmath>

#include "processor/PluginProcessor.h"

namespace
{
// Takes the value in the parameter's own units and normalises it, since setValueNotifyingHost
// expects 0 to 1. ASSERT_NE needs a void function and returns only from this one, so an unknown id
// is reported and skipped while the calling test carries on.
void set_param (SolvaneAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.parameter_state.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Everything on: both equalisers with every band, both dynamics modules with
// their side-chain bands, the distortion, and oversampling.
void switch_everything_on (SolvaneAudioProcessor& p, bool oversampling)
{
    for (const char* m : { "eqtop", "eqbot" })
    {
        set_param (p, juce::String (m) + "enabled", 1.0f);
        for (int b = 1; b <= 6; ++b)
        {
            // The IDs are plain concatenations, for example eqtop2gain or compsc_eq2enabled. Even
            // bands are boosted by 9 and odd bands cut by 9, so neighbouring bands pull in
            // opposite directions.
            const auto band = juce::String (m) + juce::String (b);
            set_param (p, band + "enabled", 1.0f);
            set_param (p, band + "gain", b % 2 == 0 ? 9.0f : -9.0f);
        }
    }
    for (const char* d : { "comp", "gate" })
    {
        set_param (p, juce::String (d) + "enabled", 1.0f);
        for (int b = 1; b <= 3; ++b)
            set_param (p, juce::String (d) + "sc_eq" + juce::String (b) + "enabled", 1.0f);
    }
    set_param (p, "distortion enabled", 1.0f);
    set_param (p, "oversampling enabled", oversampling ? 1.0f : 0.0f);
}

bool is_subnormal (float x) { return x != 0.0f && std::fpclassify (x) == FP_SUBNORMAL; }

// Stands in for one module: records what the chain hands a module.
struct Probe_Module : DSP_Module
{
    explicit Probe_Module (Processor_Info& i) : DSP_Module (i, &on) {}
    juce::AudioProcessorValueTreeState::Listener* getParameterListener (unsigned long, unsigned long, unsigned long) override { return nullptr; }
    void prepare_module (const juce::dsp::ProcessSpec&) override {}
    void reset_module() override {}
    void sampling_rate_changed_module (double) override {}
    void process_module (juce::dsp::AudioBlock<float>& block, juce::dsp::AudioBlock<float>&) override
    {
        const auto csr = _mm_getcsr();
        // Sticky: one call without both bits clears the flag for good. A register of 0x9fc0
        // passes, while 0x9f80 has only bit 15 set, masks to 0x8000 and fails.
        flushing = flushing && (csr & 0x8040) == 0x8040; // FTZ and DAZ
        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
            for (size_t i = 0; i < block.getNumSamples(); ++i)
                subnormal_inputs += is_subnormal (block.getSample ((int) ch, (int) i)) ? 1 : 0;
        ++calls;
    }
    Relaxed<bool> on = true;
    bool flushing = true;
    int subnormal_inputs = 0;
    int calls = 0;
};

// Works in place: the output replaces the input in b. The callback lock is held around
// processBlock, as a host's audio callback would hold it.
void process (SolvaneAudioProcessor& p, juce::AudioBuffer<float>& b)
{
    juce::MidiBuffer midi;
    const juce::ScopedLock sl (p.getCallbackLock());
    p.processBlock (b, midi);
}
} // namespace

TEST (Stress, BurstThenThirtySecondsOfSilenceStaysFreeOfSubnormals)
{
    for (bool oversampling : { false, true })
    {
        SolvaneAudioProcessor p;
        // Parameters are set before prepareToPlay, so preparation already sees the oversampling
        // choice.
        switch_everything_on (p, oversampling);
        p.prepareToPlay (48000.0, 512);
        // The probe takes the gate's slot, last in the chain before the distortion.
        auto* probe = new Probe_Module (p.processor_info);
        // The slot takes ownership and destroys the module it held. The raw pointer stays usable
        // only while p lives, so the expectations on it sit inside this loop body.
        p.modules[3].reset (probe);
        p.processor_info.module_order[0] = 0;
        p.processor_info.module_order[3] = 3;

        juce::AudioBuffer<float> b (4, 512);
        juce::Random r (9);
        for (int k = 0; k < 20; ++k) // a loud, wide-band burst
        {
            // Noise in the range -4 to 4, peaking near +12 dBFS, for 20 blocks or about 0.2
            // seconds.
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < 512; ++i)
                    b.setSample (ch, i, 4.0f * (r.nextFloat() * 2.0f - 1.0f));
            process (p, b);
        }
        int subnormal_outputs = 0;
        // Integer division: 1440000 / 512 gives 2812 whole blocks, just under 30 seconds.
        const int silent_blocks = 30 * 48000 / 512;
        for (int k = 0; k < silent_blocks; ++k)
        {
            // The buffer still holds the previous block's output, so without clearing it would be
            // fed back in as input.
            b.clear();
            process (p, b);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    // A non-finite sample ends the test at once, while subnormals are added up and
                    // reported as one total per mode.
                    ASSERT_TRUE (std::isfinite (b.getSample (ch, i)));
                    subnormal_outputs += is_subnormal (b.getSample (ch, i)) ? 1 : 0;
                }
        }
        EXPECT_EQ (subnormal_outputs, 0) << (oversampling ? "oversampled" : "base rate");
        EXPECT_EQ (probe->subnormal_inputs, 0) << "the modules before the probe left subnormals in the signal";
        EXPECT_TRUE (probe->flushing) << "modules must run with denormals flushed to zero";
        // Guards against an empty pass: flushing starts true and would stay so if the chain never
        // called the probe. Calls from the burst count too, hence at least.
        EXPECT_GE (probe->calls, silent_blocks);
    }
}

TEST (Stress, BrokenAndHugeInputNeverLeavesTheOutputNonFinite)
{
    for (bool oversampling : { false, true })
    {
        SolvaneAudioProcessor p;
        switch_everything_on (p, oversampling);
        p.prepareToPlay (44100.0, 256);
        juce::AudioBuffer<float> b (4, 256);
        // The last value is finite but close to the float maximum of about 3.4e38, so merely
        // doubling it overflows to infinity.
        const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 100.0f /* +40 dBFS */, 3.0e38f };
        juce::Random r (4);
        // One processor serves all five values in turn, so any state spoiled by one value is
        // carried into the next.
        for (float v : bad)
        {
            for (int k = 0; k < 8; ++k)
            {
                // Every fifth sample is bad and the pattern shifts with k: block 0 hits samples 0,
                // 5, 10 and block 1 hits 4, 9, 14. The rest is ordinary noise.
                for (int ch = 0; ch < 4; ++ch)
                    for (int i = 0; i < 256; ++i)
                        b.setSample (ch, i, (i + k) % 5 == 0 ? v : r.nextFloat() - 0.5f);
                process (p, b);
            }
            // Checking starts here, with the first clean block after the bad ones. A NaN held in a
            // filter or envelope state would keep showing up in these 40 blocks, about 0.23
            // seconds.
            for (int k = 0; k < 40; ++k)
            {
                for (int ch = 0; ch < 4; ++ch)
                    for (int i = 0; i < 256; ++i)
                        b.setSample (ch, i, 0.5f * (r.nextFloat() - 0.5f));
                process (p, b);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        ASSERT_TRUE (std::isfinite (b.getSample (ch, i))) << v << " block " << k;
            }
        }
    }
}

// The whole plug-in processor in-process, as the host's audio thread runs it.
// Figures: ns per stereo sample at the host rate and the real-time factor
// (how many times faster than real time one instance runs).

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "bench/bench_support.h"
#include "processor/PluginProcessor.h"

namespace
{
constexpr double RATE = 48000.0;

void set (SolvaneAudioProcessor& p, const juce::String& id, float value)
{
    if (auto* param = p.parameter_state.getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

enum Config
{
    eqs = 0,       // both equalisers, all six bands, mixed shapes and stereo modes
    dynamics = 1,  // compressor and gate with their side-chain bands
    clip = 2,
    tape = 3,
    tube = 4,
    full = 5       // everything at once
};

const char* config_name (int c)
{
    static const char* names[] { "eqs", "comp_gate", "clip", "tape", "tube", "full" };
    return names[c];
}

void configure (SolvaneAudioProcessor& p, int config)
{
    // The first equaliser and the compressor are on by default.
    set (p, "eqtopenabled", 0.0f);
    set (p, "compenabled", 0.0f);
    if (config == eqs || config == full)
    {
        for (const char* m : { "eqtop", "eqbot" })
        {
            set (p, juce::String (m) + "enabled", 1.0f);
            for (int b = 1; b <= 6; ++b)
            {
                const auto band = juce::String (m) + juce::String (b);
                set (p, band + "enabled", 1.0f);
                set (p, band + "shape", (float) ((b + (m[2] == 't' ? 0 : 3)) % 7));
                set (p, band + "stereo mode", (float) (b % 5));
                set (p, band + "gain", b % 2 == 0 ? 6.0f : -6.0f);
            }
        }
    }
    if (config == dynamics || config == full)
    {
        for (const char* d : { "comp", "gate" })
        {
            set (p, juce::String (d) + "enabled", 1.0f);
            set (p, juce::String (d) + "threshold", -30.0f);
            for (int b = 1; b <= 3; ++b)
                set (p, juce::String (d) + "sc_eq" + juce::String (b) + "enabled", 1.0f);
        }
    }
    if (config >= clip)
    {
        set (p, "distortion enabled", 1.0f);
        set (p, "distortion threshold", -12.0f);
        set (p, "distortion type", config == full ? 1.0f : (float) (config - clip));
    }
}

// Args: config, oversampling, block size, automate band frequencies.
void chain (benchmark::State& state)
{
    const int config = (int) state.range (0);
    const bool oversampling = state.range (1) != 0;
    const int block = (int) state.range (2);
    const bool automate = state.range (3) != 0;

    SolvaneAudioProcessor p;
    configure (p, config);
    set (p, "oversampling enabled", oversampling ? 1.0f : 0.0f);
    p.prepareToPlay (RATE, block);

    juce::AudioBuffer<float> buffer (4, block);
    juce::Random r (1);
    juce::MidiBuffer midi;
    std::vector<juce::RangedAudioParameter*> freqs;
    for (const char* m : { "eqtop", "eqbot" })
        for (int b = 1; b <= 6; ++b)
            if (auto* f = p.parameter_state.getParameter (juce::String (m) + juce::String (b) + "freq"))
                freqs.push_back (f);

    // Noise prepared once; copying a block in costs next to nothing.
    juce::AudioBuffer<float> noise (4, 8192);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, 0.3f * (r.nextFloat() * 2.0f - 1.0f));
    int pos = 0;
    auto fill = [&] {
        if (pos + block > noise.getNumSamples())
            pos = 0;
        for (int ch = 0; ch < 4; ++ch)
            buffer.copyFrom (ch, 0, noise, ch, pos, block);
        pos += block;
    };
    for (int k = 0; k < 50; ++k) // let every fade settle
    {
        fill();
        p.processBlock (buffer, midi);
    }

    float phase = 0.0f;
    long band_blocks = 0, gliding_band_blocks = 0;
    for (auto _ : state)
    {
        fill();
        if (automate)
        {
            // A new target for every band each block keeps every band gliding.
            phase += 0.37f;
            for (size_t j = 0; j < freqs.size(); ++j)
                freqs[j]->setValueNotifyingHost (0.5f + 0.4f * std::sin (phase + (float) j));
        }
        const juce::ScopedLock sl (p.getCallbackLock());
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        if (automate)
            for (auto& module : p.processor_info.eq_bands)
                for (auto& band : module)
                {
                    ++band_blocks;
                    gliding_band_blocks += band.gliding ? 1 : 0;
                }
    }
    const double samples = (double) state.iterations() * block;
    bench::report_per_stereo_sample (state, samples);
    state.counters["realtime_factor"] = benchmark::Counter (samples / RATE, benchmark::Counter::kIsRate);
    // Share of the equalisers' bands still gliding at the end of a block: 1
    // means every band of both glided through every block.
    if (automate)
        state.counters["bands_gliding"] = band_blocks > 0 ? (double) gliding_band_blocks / (double) band_blocks : 0.0;
    state.SetLabel (std::string (config_name (config)) + (oversampling ? " 4x" : " 1x") + (automate ? " gliding" : " steady"));
}
} // namespace

BENCHMARK (chain)
    ->ArgNames ({ "config", "os", "block", "glide" })
    ->ArgsProduct ({ { eqs, dynamics, clip, tape, tube, full }, { 0, 1 }, { 64, 512 }, { 0 } })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (chain)
    ->ArgNames ({ "config", "os", "block", "glide" })
    ->ArgsProduct ({ { eqs, full }, { 0, 1 }, { 64, 512 }, { 1 } })
    ->Unit (benchmark::kMicrosecond);

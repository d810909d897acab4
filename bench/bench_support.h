#pragma once

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <cmath>

namespace bench
{
// Reports the time per processed stereo sample ("ns_per_stereo_sample";
// Google Benchmark prints it with its unit, e.g. "39.0ns").
inline void report_per_stereo_sample (benchmark::State& state, double samples)
{
    state.counters["ns_per_stereo_sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A programme-like signal: two tones (220 Hz and 3.1 kHz, the second offset
// in phase per channel) and a little noise.
inline void fill_signal (juce::AudioBuffer<float>& b, double rate, double low, double high, double noise)
{
    juce::Random r (7);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const double t = i / rate;
            const double tone = low * std::sin (2.0 * M_PI * 220.0 * t) + high * std::sin (2.0 * M_PI * 3100.0 * t + ch);
            b.setSample (ch, i, (float) (tone + noise * (2.0 * r.nextFloat() - 1.0)));
        }
}
} // namespace bench

#include "bench/bench_support.h"
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "dsp/Dynamics.h"
#include "processor/PluginProcessor.h"

// Compressor and gate as the chain runs them at the base rate: 512-sample
// blocks at 48 kHz, all three side-chain bands on (low cut, +6 dB bell, high
// cut), settled. Reported per stereo sample ("ns_per_stereo_sample").
namespace
{
constexpr double RATE = 48000.0;
constexpr int BLOCK = 512;
constexpr int SOURCE_BLOCKS = 94; // about a second

// Programme-like input whose level swings between about -6 and -50 dBFS
// twice a second, so the compressor both works and rests and the gate opens
// and closes.
void fill_signal (juce::AudioBuffer<float>& b)
{
    juce::Random r (11);
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double t = i / RATE;
        const double envelope = std::pow (10.0, (-28.0 + 22.0 * std::sin (2.0 * M_PI * 2.0 * t)) / 20.0);
        for (int ch = 0; ch < 2; ++ch)
        {
            const double tone = std::sin (2.0 * M_PI * 180.0 * t + ch) + 0.5 * std::sin (2.0 * M_PI * 2300.0 * t);
            b.setSample (ch, i, (float) (envelope * (tone + 0.2 * (2.0 * r.nextFloat() - 1.0))));
        }
    }
}

template <typename T, typename M>
void set_up (M& m, float threshold_db)
{
    auto set = [&m] (unsigned long kind, float v) { m.getParameterListener (0, 0, kind)->parameterChanged ("", v); };
    set (1, threshold_db);
    set (2, 4.0f);
    set (3, 10.0f);
    set (4, 200.0f);
    const float freqs[3] { 100.0f, 1000.0f, 10000.0f };
    for (int b = 0; b < 3; ++b)
    {
        auto id = [b] (const char* word) { return T::sc_band_id (word, b); };
        auto* l = m.getParameterListener (0, (unsigned long) b, 7);
        l->parameterChanged (id ("freq"), freqs[b]);
        l->parameterChanged (id ("gain"), 6.0f);
        l->parameterChanged (id ("enabled"), 1.0f);
    }
}

template <typename M>
void dynamics_bench (benchmark::State& state)
{
    const juce::ScopedNoDenormals no_denormals;
    auto processor = std::make_unique<SolvaneAudioProcessor>();
    auto& info = processor->processor_info;
    info.processing_sample_rate = RATE;
    M m (info);
    m.prepare ({ RATE, (juce::uint32) BLOCK, 2 });
    m.reset_module();
    if constexpr (std::is_same_v<M, Comp_Module>)
        set_up<Compressor_Type> (m, -20.0f);
    else
        set_up<Gate_Type> (m, -30.0f);

    juce::AudioBuffer<float> source (2, BLOCK * SOURCE_BLOCKS), work (2, BLOCK), ext (2, BLOCK);
    fill_signal (source);
    ext.clear();
    int k = 0;
    auto run_one = [&] {
        for (int ch = 0; ch < 2; ++ch)
            work.copyFrom (ch, 0, source, ch, k * BLOCK, BLOCK);
        k = (k + 1) % SOURCE_BLOCKS;
        juce::dsp::AudioBlock<float> b (work), s (ext);
        m.process_module (b, s);
        benchmark::DoNotOptimize (work.getReadPointer (0));
    };
    // Let the band glides and fades end before timing.
    for (int i = 0; i < 2 * SOURCE_BLOCKS; ++i)
        run_one();

    for (auto _ : state)
        run_one();

    state.SetItemsProcessed (state.iterations() * BLOCK);
    bench::report_per_stereo_sample (state, (double) state.iterations() * BLOCK);
}
} // namespace

BENCHMARK_TEMPLATE (dynamics_bench, Comp_Module);
BENCHMARK_TEMPLATE (dynamics_bench, Gate_Module);

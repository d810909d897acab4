#include "tests/support/Null_Processor.h"
#include "bench/bench_support.h"
#include <benchmark/benchmark.h>

#include <cmath>

#include "dsp/Clip_Processor.h"
#include "dsp/Distortion_Module.h"
#include "dsp/Tape_Processor.h"
#include "dsp/Tube_Processor.h"

// Each figure is reported per stereo sample ("ns_per_stereo_sample"). The
// base rate runs 512-sample blocks at 48 kHz; the oversampled case runs
// 2048-sample blocks at 192 kHz, as inside the chain's 4x oversampling.
namespace
{
constexpr int BASE_BLOCK = 512;

// A programme-like signal around -12 dBFS at the processor's input, with
// some peaks into saturation.
void fill_signal (juce::AudioBuffer<float>& b, double rate)
{
    bench::fill_signal (b, rate, 0.5, 0.3, 0.05);
}

void set_counter (benchmark::State& state, int block)
{
    state.SetItemsProcessed (state.iterations() * block);
    bench::report_per_stereo_sample (state, (double) state.iterations() * block);
}

template <typename Processor>
void processor_bench (benchmark::State& state)
{
    const int factor = (int) state.range (0);
    const double rate = 48000.0 * factor;
    const int block = BASE_BLOCK * factor;
    Processor p;
    p.reset (0x1234567u, 0x89abcdefu);
    p.set_sample_rate (rate);
    juce::AudioBuffer<float> source (2, block), work (2, block);
    fill_signal (source, rate);
    for (auto _ : state)
    {
        // The copy (under 0.2 ns per sample) keeps every pass on the same input.
        work.makeCopyOf (source, true);
        juce::dsp::AudioBlock<float> b (work);
        p.processReplacing (b);
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }
    set_counter (state, block);
}

// Only its callback lock is used: the listeners take it.
using Lock_Owner = Null_Processor;

// The whole stage: meter, dry copy, gliders, trims, processor and a 70 % mix.
void module_bench (benchmark::State& state)
{
    const int type = (int) state.range (0);
    const int factor = (int) state.range (1);
    const double rate = 48000.0 * factor;
    const int block = BASE_BLOCK * factor;
    Lock_Owner owner;
    Processor_Info info;
    info.processor = &owner;
    Distortion_Module m (info, 42);
    m.prepare ({ rate, (juce::uint32) block, 2 });
    m.type_listener.parameterChanged ("distortion type", (float) type);
    m.threshold_listener.parameterChanged ("distortion threshold", -12.0f);
    m.mix_listener.parameterChanged ("distortion mix", 0.7f);
    juce::AudioBuffer<float> source (2, block), work (2, block);
    fill_signal (source, rate);
    source.applyGain (0.25f);
    for (auto _ : state)
    {
        // The copy (under 0.2 ns per sample) keeps every pass on the same input.
        work.makeCopyOf (source, true);
        juce::dsp::AudioBlock<float> b (work), sc (work);
        m.process_module (b, sc);
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }
    set_counter (state, block);
}
} // namespace

BENCHMARK_TEMPLATE (processor_bench, Clip_Processor)->Arg (1)->Arg (4);
BENCHMARK_TEMPLATE (processor_bench, Tape_Processor)->Arg (1)->Arg (4);
BENCHMARK_TEMPLATE (processor_bench, Tube_Processor)->Arg (1)->Arg (4);
BENCHMARK (module_bench)->ArgsProduct ({ { 0, 1, 2 }, { 1, 4 } });

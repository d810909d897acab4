#include "tests/support/Null_Processor.h"
#include "bench/bench_support.h"
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "dsp/Auto_Gain.h"
#include "dsp/EQ_Module.h"
#include "processor/Parameter_IDs.h"
#include "processor/Processor_Info.h"

// One EQ module with all six bands on, stereo, per stereo sample
// ("ns_per_stereo_sample"). Base rate: 512-sample blocks at 48 kHz; 4x: 2048-
// sample blocks at 192 kHz, as inside the chain's oversampling.
namespace
{
constexpr int BASE_BLOCK = 512;

// Only its callback lock is used: the listeners take it.
using Lock_Owner = Null_Processor;

void fill_signal (juce::AudioBuffer<float>& b, double rate)
{
    bench::fill_signal (b, rate, 0.2, 0.1, 0.02);
}

unsigned long kind_of (const char* word)
{
    const std::string w (word);
    return w == "enabled" ? 0 : w == "gain" ? 1 : w == "freq" ? 2 : w == "q" ? 3 : w == "shape" ? 4 : w == "stereo mode" ? 5 : 6;
}

struct Rig
{
    explicit Rig (double rate)
    {
        info.processor = &owner;
        info.host_sample_rate = info.processing_sample_rate = rate;
        eq = std::make_unique<EQ_Module> (0, info);
        eq->prepare ({ rate, (juce::uint32) (BASE_BLOCK * 4), 2 });
    }

    void set (int band, const char* word, float value)
    {
        eq->getParameterListener (0, (unsigned long) band, kind_of (word))->parameterChanged (ID::EQ::band_param (word) (0, band), value);
    }

    void process (juce::AudioBuffer<float>& b)
    {
        juce::dsp::AudioBlock<float> block (b), side (b);
        eq->run (block, side);
    }

    Lock_Owner owner;
    Processor_Info info;
    std::unique_ptr<EQ_Module> eq;
};

void set_counter (benchmark::State& state, int block)
{
    state.SetItemsProcessed (state.iterations() * block);
    bench::report_per_stereo_sample (state, (double) state.iterations() * block);
}

// The default band layout with gains set: cut, shelf, two bells, shelf, cut;
// auto gain on.
void eq_steady (benchmark::State& state)
{
    const int factor = (int) state.range (0);
    const double rate = 48000.0 * factor;
    const int block = BASE_BLOCK * factor;
    Rig rig (rate);
    const float gains[] { 0.0f, 4.0f, -3.0f, 5.0f, -2.0f, 0.0f };
    for (int b = 0; b < 6; ++b)
    {
        rig.set (b, "gain", gains[b]);
        rig.set (b, "enabled", 1.0f);
    }
    juce::AudioBuffer<float> source (2, block), work (2, block);
    fill_signal (source, rate);
    for (int i = 0; i < 200 * factor; ++i)
    {
        work.makeCopyOf (source, true);
        rig.process (work);
    }
    for (auto _ : state)
    {
        work.makeCopyOf (source, true);
        rig.process (work);
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }
    set_counter (state, block);
}

// Every band gliding all the time in stereo mode L: range(1) 0 shelves (low
// and high alternating) at balance 0.5, so both channels run their own
// shelf designs; 1 24 dB cuts at balance 0.5; 2 shelves at the default
// balance 0 (the right channel's shelf stays flat). New targets are set
// between blocks, outside the timing, far enough apart that every sample of
// the block glides.
void eq_gliding (benchmark::State& state)
{
    const int factor = (int) state.range (0);
    const bool cuts = state.range (1) == 1;
    const float balance = state.range (1) == 2 ? 0.0f : 0.5f;
    const double rate = 48000.0 * factor;
    const int block = BASE_BLOCK * factor;
    Rig rig (rate);
    for (int b = 0; b < 6; ++b)
    {
        rig.set (b, "shape", cuts ? (b % 2 == 0 ? 0.0f : 6.0f) : (b % 2 == 0 ? 2.0f : 4.0f));
        rig.set (b, "stereo mode", 1.0f);
        rig.set (b, "balance", balance);
        rig.set (b, "q", 1.0f);
        rig.set (b, "enabled", 1.0f);
    }
    juce::AudioBuffer<float> source (2, block), work (2, block);
    fill_signal (source, rate);
    int flip = 0;
    auto retarget = [&] {
        flip ^= 1;
        for (int b = 0; b < 6; ++b)
        {
            const float base = 100.0f * (float) (b + 1);
            rig.set (b, "freq", flip ? base : base * 2.5f);
            rig.set (b, "gain", flip ? 9.0f : -9.0f);
            rig.set (b, "q", flip ? 0.7f : 2.0f);
        }
    };
    retarget();
    long gliding_blocks = 0, blocks = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        retarget();
        work.makeCopyOf (source, true);
        state.ResumeTiming();
        rig.process (work);
        benchmark::DoNotOptimize (work.getReadPointer (0));
        state.PauseTiming();
        ++blocks;
        bool all = true;
        for (auto& band : rig.info.eq_bands[0])
            all = all && band.gliding;
        gliding_blocks += all ? 1 : 0;
        state.ResumeTiming();
    }
    set_counter (state, block);
    state.counters["blocks_fully_gliding"] = blocks > 0 ? (double) gliding_blocks / (double) blocks : 0.0;
}

// One auto-gain factor per call ("ns_per_call"), as a band change computes
// it, alternating between two settings so nothing is computed once only:
// range(0) 0 a +9 dB bell, 1 a -6 dB low shelf, 2 a 24 dB low cut (its
// first-stage call), 3 a 24 dB low cut high enough that the integration
// runs to 2048 intervals. "evaluations": response values per call.
void auto_gain_call (benchmark::State& state)
{
    struct Case
    {
        int shape;
        float gain_db, freq_a, freq_b, q_a, q_b;
    };
    const float q1 = EQ_Scale::q1_of_q (0.70711f);
    const Case cases[] {
        { Band_Shape::peak, 9.0f, 250.0f, 1300.0f, 0.7f, 2.0f },
        { Band_Shape::low_shelf, -6.0f, 250.0f, 1300.0f, 0.7f, 2.0f },
        { Band_Shape::low_cut_24, 0.0f, 250.0f, 1300.0f, q1, q1 },
        { Band_Shape::low_cut_24, 0.0f, 8730.0f, 10000.0f, q1, q1 },
    };
    const auto& k = cases[state.range (0)];
    const float gain = std::pow (10.0f, k.gain_db / 20.0f);
    const double rate = 48000.0;
    int flip = 0;
    for (auto _ : state)
    {
        flip ^= 1;
        benchmark::DoNotOptimize (calc_auto_gain (gain, flip ? k.freq_a : k.freq_b, flip ? k.q_a : k.q_b, k.shape, rate));
    }
    int ea = 0, eb = 0;
    auto_gain_mean (gain, k.freq_a, k.q_a, k.shape, rate, &ea);
    auto_gain_mean (gain, k.freq_b, k.q_b, k.shape, rate, &eb);
    state.counters["evaluations"] = 0.5 * (ea + eb);
    state.counters["ns_per_call"] = benchmark::Counter ((double) state.iterations(),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One matched shelf design ("ns_per_call"), as a gliding shelf makes every
// sample, alternating between two nearby gains: range(0) 0 a 1 kHz shelf at
// 48 kHz, 1 20 Hz at 192 kHz, 2 20 Hz at 768 kHz (the small-angle solve).
void shelf_design (benchmark::State& state)
{
    const double rates[] { 48000.0, 192000.0, 768000.0 };
    const double freqs[] { 1000.0, 20.0, 20.0 };
    const double fs = rates[state.range (0)], f = freqs[state.range (0)];
    Biquad_Coefficients c;
    int flip = 0;
    for (auto _ : state)
    {
        flip ^= 1;
        benchmark::DoNotOptimize (design_matched_shelf (fs, f, 0.71, flip ? 2.0 : 1.99, true, c));
        benchmark::DoNotOptimize (c);
    }
    state.counters["ns_per_call"] = benchmark::Counter ((double) state.iterations(),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (auto_gain_call)->DenseRange (0, 3);
BENCHMARK (shelf_design)->DenseRange (0, 2);
BENCHMARK (eq_steady)->Arg (1)->Arg (4);
BENCHMARK (eq_gliding)->ArgsProduct ({ { 1, 4 }, { 0, 1, 2 } });

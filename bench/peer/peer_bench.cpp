// Our bundle beside peer VST3 plug-ins doing the same jobs, all loaded through
// the same console host and fed the same audio in the same block size.
// Peers come from Debian's zam-plugins package (see README); missing ones are
// skipped. Figures: ns per stereo sample at 48 kHz.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sys/stat.h>

#include "bench/bench_support.h"
#include "vst3_host.h"

using namespace vst3_host;

namespace
{
// Used both to prepare the plug-ins and in the heading of the summary, so the printed rate is the
// measured one.
constexpr double RATE = 48000.0;

// One benchmark case. The name is also the first part of the key under which Ratio_Reporter files
// the result, so renaming a peer here means renaming it in print_summary too.
struct Plugin_Under_Test
{
    const char* name;
    std::string bundle;
    // Parameter assignments for our plug-in ("id=text").
    std::vector<std::string> settings;
};

const std::string zam_dir = "/usr/lib/vst3/";

// Builds the settings as "id=text" strings with both equalisers, both dynamics modules and the
// distortion switched on. The two full-chain cases differ in the oversampling entry alone, so
// their ratio shows what oversampling costs.
std::vector<std::string> our_chain (bool oversampling, const char* distortion_type)
{
    std::vector<std::string> s;
    for (const char* m : { "eqtop", "eqbot" })
    {
        s.push_back (std::string (m) + "enabled=1");
        for (int b = 1; b <= 6; ++b)
        {
            s.push_back (std::string (m) + std::to_string (b) + "enabled=1");
            // Odd bands cut and even bands boost, which gives entries such as "eqtop1gain=-6" and
            // "eqtop2gain=6".
            s.push_back (std::string (m) + std::to_string (b) + "gain=" + (b % 2 ? "-6" : "6"));
        }
    }
    for (const char* d : { "comp", "gate" })
    {
        s.push_back (std::string (d) + "enabled=1");
        s.push_back (std::string (d) + "threshold=-30");
        for (int b = 1; b <= 3; ++b)
            s.push_back (std::string (d) + "sc_eq" + std::to_string (b) + "enabled=1");
    }
    s.push_back ("distortion enabled=1");
    s.push_back ("distortion threshold=-12");
    s.push_back (std::string ("distortion type=") + distortion_type);
    s.push_back (std::string ("oversampling enabled=") + (oversampling ? "1" : "0"));
    return s;
}

// The case's own entries must come last: the compressor case holds both "compenabled=0" and
// "compenabled=1", and run_plugin adds them in list order.
std::vector<std::string> only (std::vector<std::string> on)
{
    // Switch off what is on by default, then what the case asks for.
    std::vector<std::string> s { "eqtopenabled=0", "compenabled=0" };
    s.insert (s.end(), on.begin(), on.end());
    return s;
}

bool exists (const std::string& path)
{
    // A bundle may be a directory, which stat accepts as readily as a plain file. The contents of
    // st are not used.
    struct stat st;
    return stat (path.c_str(), &st) == 0;
}

// Measures one plug-in at one block size. Loading, parameter changes and warm-up happen before the
// timed loop; a failure in loading or preparing marks the run as an error and returns, which keeps
// it out of the summary.
void run_plugin (benchmark::State& state, const Plugin_Under_Test& put)
{
    const int block = (int) state.range (0);
    if (! exists (put.bundle))
    {
        state.SkipWithError ((put.bundle + " is not installed").c_str());
        return;
    }
    std::string error;
    auto module = Vst3_Module::load (put.bundle, &error);
    if (module == nullptr)
    {
        state.SkipWithError (error.c_str());
        return;
    }
    auto plugin = Loaded_Plugin::create (module, &error);
    if (plugin == nullptr || ! plugin->prepare (RATE, block, &error))
    {
        state.SkipWithError (error.c_str());
        return;
    }
    // owned takes over the reference that new created, so the object is released when changes goes
    // out of scope.
    Steinberg::IPtr<Parameter_Changes> changes = owned (new Parameter_Changes());
    // Peers have an empty settings list, so they get no changes and run at their own defaults.
    for (const auto& s : put.settings)
        if (auto p = plugin->parse_param_assignment (s, &error))
            changes->add (p->id, 0, p->normalized);

    // out and side are copied while in is still all zeros. Filling in with noise first would put
    // the same noise on the side-chain, which is meant to be silent here.
    std::vector<std::vector<float>> in (2, std::vector<float> ((size_t) block)), out = in, side = in;
    uint32_t seed = 1;
    // The generator's top 24 bits fit a float exactly and map to noise from -0.3 up to just under
    // 0.3. The fixed seed gives each plug-in the same signal: the first step yields 1015568748,
    // shifted 3967065, sample about -0.158.
    for (auto& ch : in)
        for (auto& x : ch)
            x = 0.3f * ((float) ((seed = seed * 1664525u + 1013904223u) >> 8) / 8388608.0f - 1.0f);
    const float* ins[] { in[0].data(), in[1].data() };
    const float* sides[] { side[0].data(), side[1].data() };
    float* outs[] { out[0].data(), out[1].data() };

    // The parameter changes go in with this first block only; later calls pass nullptr, so the
    // timed loop does not include applying them.
    plugin->process_block (block, ins, 2, sides, 2, outs, 2, changes.get());
    for (int k = 0; k < 100; ++k) // let fades and glides settle
        plugin->process_block (block, ins, 2, sides, 2, outs, 2, nullptr);

    for (auto _ : state)
    {
        // Output goes to its own buffers, so each iteration reads the same input and levels do not
        // drift from one pass to the next.
        plugin->process_block (block, ins, 2, sides, 2, outs, 2, nullptr);
        benchmark::DoNotOptimize (outs[0][0]);
    }
    // A left and right pair counts as one sample: 1000 iterations of 64 make 64000.
    const double samples = (double) state.iterations() * block;
    bench::report_per_stereo_sample (state, samples);
    state.SetLabel (put.name);
}

const std::vector<Plugin_Under_Test>& plugins()
{
    // Built on the first call and kept until exit, so the references and name pointers taken from
    // it stay valid. print_summary reads entries 0 and 1 as the base chain and the 4x chain, so
    // these two must stay first.
    static const std::vector<Plugin_Under_Test> list {
        { "Sol Vane full chain (2 EQ x 6 bands, comp, gate, tube)", SOLVANE_VST3_BUNDLE, our_chain (false, "2") },
        { "Sol Vane full chain, 4x oversampling", SOLVANE_VST3_BUNDLE, our_chain (true, "2") },
        { "Sol Vane one EQ, 6 bands", SOLVANE_VST3_BUNDLE, only ({ "eqtopenabled=1", "eqtop1enabled=1", "eqtop2enabled=1", "eqtop3enabled=1", "eqtop4enabled=1", "eqtop5enabled=1", "eqtop6enabled=1" }) },
        { "Sol Vane compressor", SOLVANE_VST3_BUNDLE, only ({ "compenabled=1", "compthreshold=-30" }) },
        { "Sol Vane gate", SOLVANE_VST3_BUNDLE, only ({ "gateenabled=1" }) },
        { "Sol Vane tube", SOLVANE_VST3_BUNDLE, only ({ "distortion enabled=1", "distortion type=2", "distortion threshold=-12" }) },
        { "ZamEQ2", zam_dir + "ZamEQ2.vst3", {} },
        { "ZamComp", zam_dir + "ZamComp.vst3", {} },
        { "ZamGate", zam_dir + "ZamGate.vst3", {} },
        { "ZamTube", zam_dir + "ZamTube.vst3", {} },
    };
    return list;
}

void register_all()
{
    // The lambda captures the index by value because it runs long after this loop has ended. Each
    // entry is registered for blocks of 64 and 512, which appear in the names as "ZamEQ2/64" and
    // "ZamEQ2/512".
    for (size_t i = 0; i < plugins().size(); ++i)
        benchmark::RegisterBenchmark (plugins()[i].name, [i] (benchmark::State& s) { run_plugin (s, plugins()[i]); })
            ->Arg (64)
            ->Arg (512)
            ->Unit (benchmark::kMicrosecond);
}
} // namespace

// Prints every run as usual and keeps each one's ns per stereo sample for the
// summary of ratios at the end.
class Ratio_Reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            // Skipped plug-ins and aggregates such as mean or median are left out. With
            // repetitions, runs share a name and the last one overwrites the earlier figures.
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            const auto it = run.counters.find ("ns_per_stereo_sample");
            if (it != run.counters.end())
                figures[run.benchmark_name()] = it->second.value * 1e9; // seconds per sample, kept in ns
        }
    }

    void print_summary() const
    {
        std::printf ("\nSummary (ns per stereo sample at %.0f Hz):\n", RATE);
        for (const char* block : { "64", "512" })
        {
            // Returns -1 for a case that did not run, for example one left out by a filter; real
            // costs are above zero, so the sign tells them apart.
            const auto get = [&] (const std::string& name) {
                const auto it = figures.find (name + "/" + block);
                return it == figures.end() ? -1.0 : it->second;
            };
            const double ours = get (plugins()[0].name);
            const double ours_4x = get (plugins()[1].name);
            double peers = 0.0;
            bool all_peers = true;
            // The peer chain is the sum of four separate runs, not one run through four plug-ins.
            // One missing peer clears all_peers, and the sum is then not printed.
            for (const char* peer : { "ZamEQ2", "ZamComp", "ZamGate", "ZamTube" })
            {
                const double v = get (peer);
                all_peers = all_peers && v > 0.0;
                peers += v;
            }
            // With ours at 40 and peers at 10, 20, 5 and 15, the peer chain is 50 and the ratio
            // 0.80; below 1 means our chain costs less.
            std::printf ("  block %s: ours %.1f, ours at 4x %.1f (%.2f x base)", block, ours, ours_4x, ours > 0.0 ? ours_4x / ours : 0.0);
            if (all_peers && ours > 0.0)
                std::printf (", peer chain %.1f, ours / peers %.2f\n", peers, ours / peers);
            else
                std::printf (", peer chain incomplete (install zam-plugins)\n");
        }
    }

private:
    std::map<std::string, double> figures;
};

int main (int argc, char** argv)
{
    // Declared first so that JUCE is up before a plug-in loads and is shut down after everything
    // else in main.
    juce::ScopedJuceInitialiser_GUI juce_init;
    register_all();
    // Initialize removes the flags it knows from argv, so what remains afterwards is reported as
    // unrecognised and ends the program with 1.
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    Ratio_Reporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.print_summary();
    benchmark::Shutdown();
    return 0;
}

// sv_host's latency and process commands, and the steps of processing that
// the presonus command shares: parameter changes, preparing, WAV input, bus
// arrangements and process settings.
#include "sv_host_commands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace sv_host
{
namespace
{
// Any count other than 1 or 2 ends the run, zero included. die does not return, so no value is
// needed after it.
Vst::SpeakerArrangement arrangement_for_channels (int channels, const std::string& what)
{
    if (channels == 1) return Vst::SpeakerArr::kMono;
    if (channels == 2) return Vst::SpeakerArr::kStereo;
    die (what + " must be mono or stereo, it has " + std::to_string (channels) + " channels");
}

// A DAW answers kLatencyChanged by deactivating and reactivating.
void wait_and_reactivate_on_latency_change (Loaded_Plugin& plugin, uint32 previous_latency)
{
    // If the latency already differs, a restart request is expected and gets up to 3 seconds.
    // Otherwise 200 ms is enough to catch a late one without holding up the command.
    const auto changed = plugin.latency() != previous_latency;
    // This returns as soon as the flag is on record, even if it was set before the wait began. On
    // a timeout the plug-in is left as it is.
    if (plugin.handler().wait_for_restart (Vst::kLatencyChanged, std::chrono::milliseconds (changed ? 3000 : 200)))
    {
        // Rate and block size are read back from the plug-in, so it is prepared again with the
        // setup it already had.
        const auto rate = plugin.sample_rate();
        const auto block = plugin.max_block();
        prepare_or_die (plugin, rate, block);
    }
}

// The plug-in has to be prepared for the biggest block it will get. Block size 512 with the
// pattern 64,1024 gives 1024; with 64,128 it stays 512.
int largest_block (const Process_Settings& settings)
{
    int largest = settings.block_size;
    for (const auto b : settings.block_pattern)
        largest = std::max (largest, b);
    return largest;
}

void write_wav_or_die (const std::string& path, const Audio& audio, int bits)
{
    std::string error;
    if (! write_wav (path, audio, bits, &error))
        die (error);
}

// `rate` is the rate used for processing, which --rate can make different from the one in the
// input file.
void print_process_report (const Audio& input, const Audio& output, const Process_Report& report, double rate)
{
    std::printf ("processed %lld samples in %d blocks at %g Hz, %d in / %d out channels\n",
                 (long long) output.length(), report.blocks, rate, input.num_channels(), output.num_channels());
    std::printf ("latency: %d samples before, %d after\n", report.latency_before, report.latency_after);
    // This is a warning only; the exit code does not change.
    if (report.non_finite_output)
        std::printf ("warning: the output holds non-finite samples\n");
    for (const auto& [id, value] : report.output_params)
        std::printf ("output parameter %u: %.6g\n", id, value);
}
} // namespace

// The points keep the order of the command line. The first assignment the plug-in cannot parse
// ends the run, so callers get a complete list or nothing.
std::vector<Param_Point> parse_params (const Loaded_Plugin& plugin, const std::vector<std::string>& assignments)
{
    std::vector<Param_Point> points;
    for (const auto& a : assignments)
    {
        std::string error;
        const auto p = plugin.parse_param_assignment (a, &error);
        if (! p)
            die (error);
        points.push_back (*p);
    }
    return points;
}

void prepare_or_die (Loaded_Plugin& plugin, double rate, int block)
{
    std::string error;
    if (! plugin.prepare (rate, block, &error))
        die (error);
}

// `sidechain` and `report` may be null: the latency command passes null for both, the process
// command passes a side-chain only when one was given.
void process_or_die (Loaded_Plugin& plugin, const Audio& input, const Audio* sidechain, const std::vector<Param_Point>& points,
                     const Process_Settings& settings, Audio& output, Process_Report* report)
{
    std::string error;
    if (! plugin.process (input, sidechain, points, settings, output, report, &error))
        die (error);
}

Audio read_wav_or_die (const std::string& path)
{
    Audio audio;
    std::string error;
    if (! read_wav (path, audio, &error))
        die (error);
    return audio;
}

// Describes the main input, a second input bus if the plug-in has one, and one output like the
// main input. Stereo input with a mono side-chain gives inputs {stereo, mono} and output {stereo}.
// The result goes back to the caller, which words its own error.
tresult set_arrangements_for (Loaded_Plugin& plugin, const Audio& input, const Audio* sidechain)
{
    std::vector<Vst::SpeakerArrangement> ins { arrangement_for_channels (input.num_channels(), "the input") };
    // A side-chain is described only if there is a bus for it. With the bus but no side-chain
    // file, the bus is passed its current arrangement, so the request leaves it unchanged.
    if (plugin.bus_count (Vst::kAudio, Vst::kInput) > 1)
        ins.push_back (sidechain != nullptr ? arrangement_for_channels (sidechain->num_channels(), "the side-chain")
                                            : plugin.bus_arrangement (Vst::kInput, 1));
    return plugin.set_bus_arrangements (ins, { ins.front() });
}

// Options a command does not accept are absent from `o`, so their defaults apply. The latency
// command, for one, gets a tail of 0 and no pattern.
Process_Settings process_settings_from (const Command_Options& o)
{
    Process_Settings settings;
    settings.block_size = to_int (o.get ("--block", "512"), "--block");
    settings.tail_samples = to_integer (o.get ("--tail", "0"), "--tail");
    // "64,128" becomes the pattern {64, 128}; block_size keeps its own value beside it.
    if (o.has ("--blocks"))
        for (const auto& size : split_list (o.get ("--blocks")))
            settings.block_pattern.push_back (to_int (size, "--blocks"));
    return settings;
}

//==============================================================================
int run_latency (Loaded_Plugin& plugin, Args& args, bool verbose)
{
    const auto o = parse_options (args, { "--rate", "--block", "--param" }, {});
    const auto rate = to_number (o.get ("--rate", "48000"), "--rate");
    const auto settings = process_settings_from (o);
    const auto points = parse_params (plugin, o.all ("--param"));
    prepare_or_die (plugin, rate, settings.block_size);
    // The baseline is read after preparing and before any change is sent, so a later difference
    // comes from the changes.
    const auto before = plugin.latency();
    std::printf ("latency after prepare: %u samples\n", before);
    if (! points.empty())
    {
        Audio out;
        // Parameter changes reach the plug-in along with audio, so one block of silence carries
        // them. The output is thrown away.
        process_or_die (plugin, Audio::silence (2, settings.block_size, rate), nullptr, points, settings, out, nullptr);
        wait_and_reactivate_on_latency_change (plugin, before);
        std::printf ("latency after the changes: %u samples\n", plugin.latency());
    }
    print_handler (plugin.handler(), verbose);
    return 0;
}

int run_process (Loaded_Plugin& plugin, Args& args, bool verbose)
{
    const auto o = parse_options (args, { "--in", "--sidechain", "--out", "--rate", "--block", "--blocks", "--param", "--tail", "--bits" }, {});
    if (! o.has ("--in") || ! o.has ("--out"))
        die ("process needs --in and --out");

    const auto input = read_wav_or_die (o.get ("--in"));
    const bool has_sidechain = o.has ("--sidechain");
    // Without a side-chain this is an empty Audio, and has_sidechain decides whether its address
    // or null is passed on.
    const auto sidechain = has_sidechain ? read_wav_or_die (o.get ("--sidechain")) : Audio {};

    const auto rate = o.has ("--rate") ? to_number (o.get ("--rate"), "--rate") : input.sample_rate;
    // The samples are used as they are: one second recorded at 44100 Hz lasts about 0.92 s when
    // processed at 48000 Hz.
    if (rate != input.sample_rate)
        std::fprintf (stderr, "sv_host: input is %g Hz, processing at %g Hz without resampling\n", input.sample_rate, rate);

    const auto settings = process_settings_from (o);

    // This has to come before prepare_or_die, as VST3 accepts new bus arrangements only while the
    // component is inactive.
    const auto arrangement_result = set_arrangements_for (plugin, input, has_sidechain ? &sidechain : nullptr);
    if (arrangement_result != Steinberg::kResultTrue)
        die ("the plug-in refuses these bus arrangements: " + tresult_name (arrangement_result));

    const auto points = parse_params (plugin, o.all ("--param"));
    prepare_or_die (plugin, rate, largest_block (settings));

    Audio output;
    Process_Report report;
    process_or_die (plugin, input, has_sidechain ? &sidechain : nullptr, points, settings, output, &report);
    write_wav_or_die (o.get ("--out"), output, to_int (o.get ("--bits", "32"), "--bits"));

    print_process_report (input, output, report, rate);
    // A latency that moved during processing should be followed by a restart request. The wait
    // gives it time to arrive, so that print_handler can show it; the outcome is not checked and
    // the exit code stays 0.
    if (report.latency_after != report.latency_before)
        plugin.handler().wait_for_restart (Vst::kLatencyChanged, std::chrono::milliseconds (3000));
    print_handler (plugin.handler(), verbose);
    return 0;
}

} // namespace sv_host

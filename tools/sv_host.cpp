// sv_host: a console VST3 host for checking what a DAW sees of the plug-in.
#include "vst3_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <thread>

#ifndef SOLVANE_DEFAULT_BUNDLE
 #define SOLVANE_DEFAULT_BUNDLE ""
#endif

namespace
{
using namespace vst3_host;

const char* usage_text = R"(usage: sv_host [global options] <command> [options]

global options:
  --bundle PATH        plug-in bundle (.vst3 folder) or .so; default $SOLVANE_VST3_BUNDLE or the build's bundle
  --state FILE         load this component state before the command
  --direct             connect component and controller directly instead of through proxies
  --host-name NAME     the host's name the plug-in is told (IHostApplication), e.g. "Ardour"
  -v, --verbose        print every component-handler call

commands:
  info                 factory, classes, buses, parameter count, latency
  classes              factory classes with class info 2
  buses                buses with their arrangements
  params [--texts N] [--match TEXT]
                       every parameter: index, VST3 ID, title, flags, steps, default and texts
                       (all values of stepped parameters up to N=12, else N evenly spaced values)
  text PARAM NORM      value text of a normalised value
  value PARAM TEXT     normalised value of a text
  arrangements IN OUT [SIDECHAIN]
                       try setBusArrangements; arrangements: mono, stereo, 5.1, empty
  state-get [--out FILE] [--controller]
                       dump the component (or controller) state as hex, or write it raw
  state-set --in FILE [--out FILE]
                       give FILE to component and controller, then dump or write the state read back
  latency [--rate R] [--block N] [--param P=V]...
                       latency after prepare; with --param, processes one block with the changes
                       at sample 0, waits for restartComponent and reactivates as a DAW does
  process --in A.wav [--sidechain B.wav] --out C.wav [--rate R] [--block N]
          [--blocks N,N,...] [--param P=V[@SAMPLE]]... [--tail N] [--bits 16|24|32]
                       process a WAV file; the main buses follow the input's channel count

  presonus [--name TEXT] [--color HEX] [--mute 0|1] [--solo 0|1] [--index N] [--answer ID,...]
           [--after-connect] [--set ID=N]... [--in A.wav [--block N] [--param P=V[@SAMPLE]]...]
                       act as a PreSonus host with this track: notify the plug-in, print the track
                       its processor holds, make the editor's set calls (--set ID=N), print every
                       host-context call; with --in, process the file and print the gain
                       reduction the plug-in reports every 100 ms. --color is the host's value
                       (e.g. 0xff336699), --answer the IDs the host answers (default all five)

  view [--time MS] [--check WxH]... [--resize WxH]... [--force WxH]... [--no-follow]
                       open the editor in an X11 window as a Linux DAW does (needs an X display),
                       run its event loop for MS milliseconds (default 500) and print its size; each
                       --check prints what checkSizeConstraint makes of WxH, each --resize drags the
                       window to WxH (checkSizeConstraint, onSize) and prints the size it ends at,
                       each --force sizes the window to WxH without asking the view (onSize alone,
                       as Ardour does) and prints where it ends; --no-follow refuses the plug-in's
                       resizeView requests

PARAM is "#index", "id:N", the plug-in's parameter ID (e.g. "oversampling enabled") or a unique
title. V is a text the plug-in parses (e.g. "-6", "1", "on") or "norm:X" for a normalised value.
)";

struct Args
{
    std::vector<std::string> items;
    size_t next = 0;

    bool done() const { return next >= items.size(); }
    const std::string& peek() const { return items[next]; }
    std::string take() { return items[next++]; }
};

struct Command_Options
{
    std::map<std::string, std::vector<std::string>> values;
    std::vector<std::string> positional;

    bool has (const std::string& key) const { return values.count (key) != 0; }
    std::string get (const std::string& key, const std::string& fallback = {}) const
    {
        const auto it = values.find (key);
        return it == values.end() || it->second.empty() ? fallback : it->second.back();
    }
    std::vector<std::string> all (const std::string& key) const
    {
        const auto it = values.find (key);
        return it == values.end() ? std::vector<std::string> {} : it->second;
    }
};

[[noreturn]] void die (const std::string& message)
{
    std::cerr << "sv_host: " << message << std::endl;
    std::fflush (nullptr);
    // Not exit(): the plug-in may still be loaded with its threads running,
    // and the process's static destructors would pull its state from under them.
    std::_Exit (1);
}

Command_Options parse_options (Args& args, const std::vector<std::string>& with_value, const std::vector<std::string>& flags)
{
    Command_Options options;
    while (! args.done())
    {
        const auto item = args.take();
        if (item.rfind ("--", 0) == 0)
        {
            if (std::find (with_value.begin(), with_value.end(), item) != with_value.end())
            {
                if (args.done())
                    die (item + " needs a value");
                options.values[item].push_back (args.take());
            }
            else if (std::find (flags.begin(), flags.end(), item) != flags.end())
                options.values[item].push_back ("1");
            else
                die ("unknown option " + item);
        }
        else
        {
            options.positional.push_back (item);
        }
    }
    return options;
}

long long to_integer (const std::string& text, const std::string& what)
{
    char* end = nullptr;
    const auto v = std::strtoll (text.c_str(), &end, 10);
    if (text.empty() || end == nullptr || *end != 0)
        die (what + " must be an integer: " + text);
    return v;
}

int to_int (const std::string& text, const std::string& what)
{
    const auto v = to_integer (text, what);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        die (what + " is out of range: " + text);
    return (int) v;
}

// A 32-bit value as C writes it (decimal, 0x hex or 0 octal), e.g. a colour.
uint32_t to_uint32 (const std::string& text, const std::string& what)
{
    char* end = nullptr;
    const auto v = std::strtoull (text.c_str(), &end, 0);
    if (text.empty() || text.find ('-') != std::string::npos || end == nullptr || *end != 0 || v > 0xffffffffull)
        die (what + " must be a 32-bit unsigned value: " + text);
    return (uint32_t) v;
}

// The items of a comma-separated list, empty ones included.
std::vector<std::string> split_list (const std::string& list)
{
    std::vector<std::string> items;
    for (size_t start = 0; start <= list.size();)
    {
        const auto comma = std::min (list.find (',', start), list.size());
        items.push_back (list.substr (start, comma - start));
        start = comma + 1;
    }
    return items;
}

double to_number (const std::string& text, const std::string& what)
{
    char* end = nullptr;
    const auto v = std::strtod (text.c_str(), &end);
    if (text.empty() || end == nullptr || *end != 0 || ! std::isfinite (v))
        die (what + " must be a number: " + text);
    return v;
}

std::vector<uint8_t> read_file (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        die ("cannot open " + path);
    return std::vector<uint8_t> (std::istreambuf_iterator<char> (in), {});
}

void write_file (const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out (path, std::ios::binary);
    out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
    if (! out)
        die ("cannot write " + path);
}

Vst::SpeakerArrangement arrangement_from (const std::string& name)
{
    namespace S = Vst::SpeakerArr;
    if (name == "mono") return S::kMono;
    if (name == "stereo") return S::kStereo;
    if (name == "5.1") return S::k51;
    if (name == "empty") return S::kEmpty;
    die ("unknown arrangement " + name);
}

Vst::SpeakerArrangement arrangement_for_channels (int channels, const std::string& what)
{
    if (channels == 1) return Vst::SpeakerArr::kMono;
    if (channels == 2) return Vst::SpeakerArr::kStereo;
    die (what + " must be mono or stereo, it has " + std::to_string (channels) + " channels");
}

const char* direction_name (Vst::BusDirection d) { return d == Vst::kInput ? "in" : "out"; }

void print_buses (const Loaded_Plugin& plugin)
{
    for (const auto& bus : plugin.buses())
    {
        std::printf ("bus %s %s %d: \"%s\" %s, %d ch%s", bus.media_type == Vst::kAudio ? "audio" : "event",
                     direction_name (bus.direction), bus.index, bus.name.c_str(),
                     bus.bus_type == Vst::kMain ? "main" : "aux", bus.channel_count,
                     (bus.flags & Vst::BusInfo::kDefaultActive) != 0 ? ", default active" : "");
        if (bus.media_type == Vst::kAudio)
            std::printf (", arrangement %s", bus.arrangement_result == Steinberg::kResultOk
                                                  ? speaker_arrangement_name (bus.arrangement).c_str()
                                                  : tresult_name (bus.arrangement_result).c_str());
        std::printf ("\n");
    }
}

void print_classes (const Vst3_Module& module)
{
    const auto factory = module.factory_info();
    std::printf ("factory: vendor \"%s\", url \"%s\", email \"%s\", flags 0x%x\n",
                 factory.vendor.c_str(), factory.url.c_str(), factory.email.c_str(), (unsigned) factory.flags);
    for (const auto& c : module.classes())
    {
        std::printf ("class %d: \"%s\" category \"%s\" cid %s cardinality %d\n", c.index, c.name.c_str(),
                     c.category.c_str(), c.cid.c_str(), c.cardinality);
        if (c.has_info2)
            std::printf ("  vendor \"%s\" version \"%s\" sub-categories \"%s\" sdk \"%s\" flags 0x%x\n",
                         c.vendor.c_str(), c.version.c_str(), c.sub_categories.c_str(), c.sdk_version.c_str(), c.class_flags);
    }
}

std::vector<double> sample_values (const Param_Info& p, int count)
{
    std::vector<double> values;
    if (p.step_count > 0 && p.step_count < std::max (count, 12))
    {
        for (int i = 0; i <= p.step_count; ++i)
            values.push_back ((double) i / p.step_count);
    }
    else
    {
        for (int i = 0; i < count; ++i)
            values.push_back (count == 1 ? 0.0 : (double) i / (count - 1));
    }
    return values;
}

void print_params (const Loaded_Plugin& plugin, int texts, const std::string& match)
{
    const auto all = plugin.parameters();
    std::printf ("%zu parameters\n", all.size());
    for (const auto& p : all)
    {
        if (! match.empty() && p.title.find (match) == std::string::npos)
            continue;
        std::printf ("#%d id %u \"%s\" flags %s steps %d default %.6g (\"%s\") now \"%s\"\n", p.index, p.id, p.title.c_str(),
                     param_flag_names (p.flags).c_str(), p.step_count, p.default_normalized,
                     plugin.value_text (p.id, p.default_normalized).c_str(),
                     plugin.value_text (p.id, plugin.normalized_value (p.id)).c_str());
        if (texts > 0)
        {
            std::printf ("   ");
            for (const auto v : sample_values (p, texts))
                std::printf (" %.4g=\"%s\"", v, plugin.value_text (p.id, v).c_str());
            std::printf ("\n");
        }
    }
}

void print_handler (const Component_Handler& handler, bool verbose)
{
    if (verbose)
    {
        for (const auto& e : handler.events())
        {
            switch (e.kind)
            {
                case Handler_Event::Kind::begin_edit:   std::printf ("handler: beginEdit %u\n", e.id); break;
                case Handler_Event::Kind::perform_edit: std::printf ("handler: performEdit %u %.6g\n", e.id, e.value); break;
                case Handler_Event::Kind::end_edit:     std::printf ("handler: endEdit %u\n", e.id); break;
                case Handler_Event::Kind::restart:      std::printf ("handler: restartComponent %s\n", restart_flag_names (e.flags).c_str()); break;
                case Handler_Event::Kind::set_dirty:    std::printf ("handler: setDirty %d\n", (int) e.value); break;
                case Handler_Event::Kind::open_editor:  std::printf ("handler: requestOpenEditor\n"); break;
                case Handler_Event::Kind::start_group:  std::printf ("handler: startGroupEdit\n"); break;
                case Handler_Event::Kind::finish_group: std::printf ("handler: finishGroupEdit\n"); break;
            }
        }
    }
    std::printf ("restartComponent flags seen: %s\n", restart_flag_names (handler.restart_flags()).c_str());
}

const char* context_call_name (Context_Call::Kind kind)
{
    switch (kind)
    {
        case Context_Call::Kind::get_int:    return "getContextInfoValue (int)";
        case Context_Call::Kind::get_float:  return "getContextInfoValue (double)";
        case Context_Call::Kind::get_string: return "getContextInfoString";
        case Context_Call::Kind::set_int:    return "setContextInfoValue (int)";
        case Context_Call::Kind::set_float:  return "setContextInfoValue (double)";
        case Context_Call::Kind::set_string: return "setContextInfoString";
    }
    return "?";
}

void print_context_calls (Component_Handler& handler)
{
    for (const auto& c : handler.context_calls())
    {
        std::printf ("host context: %s \"%s\"", context_call_name (c.kind), c.id.c_str());
        if (c.kind == Context_Call::Kind::set_int || c.kind == Context_Call::Kind::set_float)
            std::printf (" %.6g", c.value);
        if (c.kind == Context_Call::Kind::set_string)
            std::printf (" \"%s\"", c.text.c_str());
        std::printf (" -> %s\n", tresult_name (c.result).c_str());
    }
    handler.clear_context_calls();
}

void print_track (Solvane::IHost_Context& context)
{
    Solvane::Track_Snapshot t {};
    if (context.get_track (t) != Steinberg::kResultOk)
    {
        std::printf ("processor track: unavailable\n");
        return;
    }
    std::printf ("processor track: name \"%s\", colour 0x%08x (ARGB), mute %d, solo %d, index %d%s\n",
                 to_utf8 (t.name).c_str(), t.colour, t.mute, t.solo, t.index,
                 t.has_modifier ? "" : " (no host-context object)");
}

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

// A DAW answers kLatencyChanged by deactivating and reactivating.
void wait_and_reactivate_on_latency_change (Loaded_Plugin& plugin, uint32 previous_latency)
{
    const auto changed = plugin.latency() != previous_latency;
    if (plugin.handler().wait_for_restart (Vst::kLatencyChanged, std::chrono::milliseconds (changed ? 3000 : 200)))
    {
        const auto rate = plugin.sample_rate();
        const auto block = plugin.max_block();
        prepare_or_die (plugin, rate, block);
    }
}

Audio read_wav_or_die (const std::string& path)
{
    Audio audio;
    std::string error;
    if (! read_wav (path, audio, &error))
        die (error);
    return audio;
}

// The main buses follow the input's channel count; a side-chain bus follows
// the side-chain's when there is one, else keeps its arrangement.
tresult set_arrangements_for (Loaded_Plugin& plugin, const Audio& input, const Audio* sidechain)
{
    std::vector<Vst::SpeakerArrangement> ins { arrangement_for_channels (input.num_channels(), "the input") };
    if (plugin.bus_count (Vst::kAudio, Vst::kInput) > 1)
        ins.push_back (sidechain != nullptr ? arrangement_for_channels (sidechain->num_channels(), "the side-chain")
                                            : plugin.bus_arrangement (Vst::kInput, 1));
    return plugin.set_bus_arrangements (ins, { ins.front() });
}

//==============================================================================
Fake_Track track_from (const Command_Options& o)
{
    Fake_Track track;
    track.name = o.get ("--name", "Track 1");
    track.colour = (int32) to_uint32 (o.get ("--color", "0xff336699"), "--color");
    track.mute = to_int (o.get ("--mute", "0"), "--mute");
    track.solo = to_int (o.get ("--solo", "0"), "--solo");
    track.index = to_int (o.get ("--index", "0"), "--index");
    if (o.has ("--answer"))
    {
        track.answered.clear();
        for (const auto& id : split_list (o.get ("--answer")))
            if (! id.empty())
                track.answered.insert (id);
    }
    return track;
}

void print_offered_interfaces (Loaded_Plugin& plugin)
{
    const auto offered = [&] (const Steinberg::TUID iid) {
        void* obj = nullptr;
        if (plugin.controller()->queryInterface (iid, &obj) != Steinberg::kResultOk || obj == nullptr)
            return false;
        static_cast<Steinberg::FUnknown*> (obj)->release();
        return true;
    };
    std::printf ("controller offers: IContextInfoHandler %s, IContextInfoHandler2 %s, IGainReductionInfo %s\n",
                 offered (Presonus::IContextInfoHandler::iid) ? "yes" : "no",
                 offered (Presonus::IContextInfoHandler2::iid) ? "yes" : "no",
                 offered (Presonus::IGainReductionInfo::iid) ? "yes" : "no");
}

// The editor's set calls, each "ID=N", then the editor's notify.
void make_editor_sets (Loaded_Plugin& plugin, Solvane::IHost_Context& context, const std::vector<std::string>& assignments)
{
    for (const auto& assignment : assignments)
    {
        const auto eq = assignment.find ('=');
        if (eq == std::string::npos)
            die ("--set needs ID=N: " + assignment);
        const auto id = assignment.substr (0, eq);
        const auto value = (int32) to_int (assignment.substr (eq + 1), "--set");
        const auto r = context.editor_set_value (id.c_str(), value);
        std::printf ("editor sets \"%s\" to %d: %s\n", id.c_str(), value, tresult_name (r).c_str());
    }
    context.editor_notify();
    print_track (context);
    print_context_calls (plugin.handler());
}

// Processes the file in pieces of 100 ms, printing the gain reduction the
// plug-in reports after each.
void print_gain_reduction_of (Loaded_Plugin& plugin, const Command_Options& o)
{
    const auto input = read_wav_or_die (o.get ("--in"));
    Steinberg::IPtr<Presonus::IGainReductionInfo> report = Steinberg::FUnknownPtr<Presonus::IGainReductionInfo> (plugin.controller());
    if (report == nullptr)
        die ("the controller does not offer IGainReductionInfo");
    if (set_arrangements_for (plugin, input, nullptr) != Steinberg::kResultTrue)
        die ("the plug-in refuses the input's channel count");

    Process_Settings settings;
    settings.block_size = to_int (o.get ("--block", "512"), "--block");
    prepare_or_die (plugin, input.sample_rate, settings.block_size);

    const auto params = parse_params (plugin, o.all ("--param"));
    const auto step = std::max<int64_t> (1, (int64_t) (input.sample_rate * 0.1));
    for (int64_t start = 0; start < input.length(); start += step)
    {
        const auto n = std::min (step, input.length() - start);
        auto piece = Audio::silence (input.num_channels(), n, input.sample_rate);
        for (int c = 0; c < input.num_channels(); ++c)
            std::copy (input.channels[(size_t) c].begin() + start, input.channels[(size_t) c].begin() + start + n,
                       piece.channels[(size_t) c].begin());
        std::vector<Param_Point> here;
        for (const auto& p : params)
            if (p.sample >= start && p.sample < start + n)
                here.push_back ({ p.id, p.normalized, p.sample - start });
        Audio out;
        std::string error;
        if (! plugin.process (piece, nullptr, here, settings, out, nullptr, &error))
            die (error);
        std::printf ("%8.3f s  gain reduction %.2f dB\n", (double) (start + n) / input.sample_rate, report->getGainReductionValueInDb());
    }
}

int run_presonus (const std::shared_ptr<Vst3_Module>& module, Loaded_Plugin::Options options, Args& args)
{
    const auto o = parse_options (args, { "--name", "--color", "--mute", "--solo", "--index", "--answer", "--set", "--in", "--block", "--param" },
                                  { "--after-connect" });
    options.presonus_track = track_from (o);
    if (o.has ("--after-connect"))
        options.handler_order = Loaded_Plugin::Options::Handler_Order::after_connect;

    std::string error;
    auto plugin = Loaded_Plugin::create (module, options, &error);
    if (plugin == nullptr)
        die (error);
    print_offered_interfaces (*plugin);

    Steinberg::IPtr<Solvane::IHost_Context> context = Steinberg::FUnknownPtr<Solvane::IHost_Context> (plugin->controller());
    Steinberg::IPtr<Presonus::IContextInfoHandler> notifier = Steinberg::FUnknownPtr<Presonus::IContextInfoHandler> (plugin->controller());
    if (context == nullptr || notifier == nullptr)
        die ("the controller does not offer the host context");

    print_track (*context);
    notifier->notifyContextInfoChange();
    print_track (*context);
    print_context_calls (plugin->handler());

    if (o.has ("--set"))
        make_editor_sets (*plugin, *context, o.all ("--set"));
    if (o.has ("--in"))
        print_gain_reduction_of (*plugin, o);
    return 0;
}

//==============================================================================
View_Size parse_size (const std::string& text)
{
    const auto x = text.find ('x');
    if (x == std::string::npos)
        die ("a size is WIDTHxHEIGHT: " + text);
    return { (int32) to_int (text.substr (0, x), "the width"), (int32) to_int (text.substr (x + 1), "the height") };
}

std::string optional_size (const std::optional<View_Size>& size)
{
    return size ? to_string (*size) : std::string ("unknown");
}

int run_view (Loaded_Plugin& plugin, Args& args)
{
    const auto o = parse_options (args, { "--time", "--check", "--resize", "--force" }, { "--no-follow" });
    const auto time = std::chrono::milliseconds (to_integer (o.get ("--time", "500"), "--time"));
    std::vector<View_Size> checks, resizes;
    for (const auto& c : o.all ("--check"))
        checks.push_back (parse_size (c));
    for (const auto& r : o.all ("--resize"))
        resizes.push_back (parse_size (r));

    Plug_View_Host host (plugin);
    host.follow_resize_requests (! o.has ("--no-follow"));
    std::string error;
    if (! host.open (&error))
        die ("cannot open the editor: " + error);
    int callbacks = host.pump (time);
    std::printf ("view: open at %s, resizable %s\n", optional_size (host.view_size()).c_str(), host.can_resize() ? "yes" : "no");
    std::printf ("view: embedded window %s\n", optional_size (host.embedded_size()).c_str());

    int failures = 0;
    for (const auto& wanted : checks)
    {
        const auto allowed = host.check_size_constraint (wanted, &error);
        std::printf ("check %s: %s\n", to_string (wanted).c_str(), allowed ? to_string (*allowed).c_str() : ("failed: " + error).c_str());
        failures += allowed ? 0 : 1;
    }
    for (const auto& wanted : resizes)
    {
        const auto set = host.request_resize (wanted, &error);
        callbacks += host.pump (std::min (time, std::chrono::milliseconds (200)));
        if (set)
            std::printf ("resize %s: %s (view %s, embedded window %s)\n", to_string (wanted).c_str(), to_string (*set).c_str(),
                         optional_size (host.view_size()).c_str(), optional_size (host.embedded_size()).c_str());
        else
            std::printf ("resize %s: failed: %s\n", to_string (wanted).c_str(), error.c_str());
        failures += set ? 0 : 1;
    }

    for (const auto& size : o.all ("--force"))
    {
        const auto wanted = parse_size (size);
        const bool set = host.force_resize (wanted, &error);
        callbacks += host.pump (std::min (time, std::chrono::milliseconds (300)));
        if (set)
            std::printf ("force %s: window %s (view %s, embedded window %s)\n", to_string (wanted).c_str(),
                         to_string (host.window_size()).c_str(), optional_size (host.view_size()).c_str(),
                         optional_size (host.embedded_size()).c_str());
        else
            std::printf ("force %s: failed: %s\n", to_string (wanted).c_str(), error.c_str());
        failures += set ? 0 : 1;
    }

    const auto requests = host.resize_requests();
    host.close();
    std::printf ("view: closed; %d run-loop callbacks, %d resize requests from the plug-in, %d X errors\n", callbacks, requests,
                 Plug_View_Host::x_errors());
    return failures == 0 ? 0 : 1;
}

//==============================================================================
int run_info (const Vst3_Module& module, Loaded_Plugin& plugin, Args& args, bool verbose)
{
    parse_options (args, {}, {});
    print_classes (module);
    print_buses (plugin);
    std::printf ("parameters: %zu\n", plugin.parameters().size());
    std::printf ("latency: %u samples, tail: %u samples\n", plugin.latency(), plugin.tail());
    std::printf ("messages between component and controller: %d\n", plugin.messages_between_sides());
    print_handler (plugin.handler(), verbose);
    return 0;
}

int run_buses (Loaded_Plugin& plugin, Args& args)
{
    parse_options (args, {}, {});
    print_buses (plugin);
    return 0;
}

int run_params (Loaded_Plugin& plugin, Args& args)
{
    const auto o = parse_options (args, { "--texts", "--match" }, {});
    print_params (plugin, to_int (o.get ("--texts", "5"), "--texts"), o.get ("--match"));
    return 0;
}

// "text PARAM NORM" or "value PARAM TEXT".
int run_text_or_value (const std::string& command, Loaded_Plugin& plugin, Args& args)
{
    const auto o = parse_options (args, {}, {});
    if (o.positional.size() != 2)
        die (command + " needs PARAM and a value");
    std::string error;
    const auto p = plugin.find_parameter (o.positional[0], &error);
    if (! p)
        die (error);
    if (command == "text")
    {
        std::printf ("%s\n", plugin.value_text (p->id, to_number (o.positional[1], "NORM")).c_str());
        return 0;
    }
    const auto v = plugin.text_value (p->id, o.positional[1]);
    if (! v)
        die ("the plug-in refuses \"" + o.positional[1] + "\"");
    std::printf ("%.9g (\"%s\")\n", *v, plugin.value_text (p->id, *v).c_str());
    return 0;
}

int run_arrangements (Loaded_Plugin& plugin, Args& args)
{
    const auto o = parse_options (args, {}, {});
    if (o.positional.size() < 2 || o.positional.size() > 3)
        die ("arrangements needs IN OUT [SIDECHAIN]");
    std::vector<Vst::SpeakerArrangement> ins { arrangement_from (o.positional[0]) };
    if (o.positional.size() == 3)
        ins.push_back (arrangement_from (o.positional[2]));
    const auto r = plugin.set_bus_arrangements (ins, { arrangement_from (o.positional[1]) });
    std::printf ("setBusArrangements: %s\n", tresult_name (r).c_str());
    print_buses (plugin);
    return 0;
}

// "state-get" or "state-set".
int run_state (const std::string& command, Loaded_Plugin& plugin, Args& args, bool verbose)
{
    const auto o = parse_options (args, { "--out", "--in" }, { "--controller" });
    if (command == "state-set")
    {
        if (! o.has ("--in"))
            die ("state-set needs --in FILE");
        const auto r = plugin.set_state (read_file (o.get ("--in")));
        std::printf ("setState + setComponentState: %s\n", tresult_name (r).c_str());
        if (r != Steinberg::kResultOk)
            return 1;
    }
    const auto bytes = o.has ("--controller") ? plugin.get_controller_state() : plugin.get_state();
    if (o.has ("--out"))
    {
        write_file (o.get ("--out"), bytes);
        std::printf ("%zu bytes written to %s\n", bytes.size(), o.get ("--out").c_str());
    }
    else
    {
        std::printf ("%zu bytes\n%s", bytes.size(), hex_dump (bytes).c_str());
    }
    if (command == "state-set")
        print_handler (plugin.handler(), verbose);
    return 0;
}

int run_latency (Loaded_Plugin& plugin, Args& args, bool verbose)
{
    const auto o = parse_options (args, { "--rate", "--block", "--param" }, {});
    const auto rate = to_number (o.get ("--rate", "48000"), "--rate");
    const auto block = to_int (o.get ("--block", "512"), "--block");
    const auto points = parse_params (plugin, o.all ("--param"));
    prepare_or_die (plugin, rate, block);
    const auto before = plugin.latency();
    std::printf ("latency after prepare: %u samples\n", before);
    if (! points.empty())
    {
        Audio out;
        std::string error;
        if (! plugin.process (Audio::silence (2, block, rate), nullptr, points, Process_Settings { block, {}, 0 }, out, nullptr, &error))
            die (error);
        wait_and_reactivate_on_latency_change (plugin, before);
        std::printf ("latency after the changes: %u samples\n", plugin.latency());
    }
    print_handler (plugin.handler(), verbose);
    return 0;
}

Process_Settings process_settings_from (const Command_Options& o)
{
    Process_Settings settings;
    settings.block_size = to_int (o.get ("--block", "512"), "--block");
    settings.tail_samples = to_integer (o.get ("--tail", "0"), "--tail");
    if (o.has ("--blocks"))
        for (const auto& size : split_list (o.get ("--blocks")))
            settings.block_pattern.push_back (to_int (size, "--blocks"));
    return settings;
}

void print_process_report (const Audio& input, const Audio& output, const Process_Report& report, double rate)
{
    std::printf ("processed %lld samples in %d blocks at %g Hz, %d in / %d out channels\n",
                 (long long) output.length(), report.blocks, rate, input.num_channels(), output.num_channels());
    std::printf ("latency: %d samples before, %d after\n", report.latency_before, report.latency_after);
    if (report.non_finite_output)
        std::printf ("warning: the output holds non-finite samples\n");
    for (const auto& [id, value] : report.output_params)
        std::printf ("output parameter %u: %.6g\n", id, value);
}

int run_process (Loaded_Plugin& plugin, Args& args, bool verbose)
{
    const auto o = parse_options (args, { "--in", "--sidechain", "--out", "--rate", "--block", "--blocks", "--param", "--tail", "--bits" }, {});
    if (! o.has ("--in") || ! o.has ("--out"))
        die ("process needs --in and --out");

    const auto input = read_wav_or_die (o.get ("--in"));
    const bool has_sidechain = o.has ("--sidechain");
    const auto sidechain = has_sidechain ? read_wav_or_die (o.get ("--sidechain")) : Audio {};

    const auto rate = o.has ("--rate") ? to_number (o.get ("--rate"), "--rate") : input.sample_rate;
    if (rate != input.sample_rate)
        std::fprintf (stderr, "sv_host: input is %g Hz, processing at %g Hz without resampling\n", input.sample_rate, rate);

    const auto settings = process_settings_from (o);
    int max_block = settings.block_size;
    for (const auto b : settings.block_pattern)
        max_block = std::max (max_block, b);

    const auto arrangement_result = set_arrangements_for (plugin, input, has_sidechain ? &sidechain : nullptr);
    if (arrangement_result != Steinberg::kResultTrue)
        die ("the plug-in refuses these bus arrangements: " + tresult_name (arrangement_result));

    const auto points = parse_params (plugin, o.all ("--param"));
    prepare_or_die (plugin, rate, max_block);

    Audio output;
    Process_Report report;
    std::string error;
    if (! plugin.process (input, has_sidechain ? &sidechain : nullptr, points, settings, output, &report, &error))
        die (error);
    const auto bits = to_int (o.get ("--bits", "32"), "--bits");
    if (! write_wav (o.get ("--out"), output, bits, &error))
        die (error);

    print_process_report (input, output, report, rate);
    if (report.latency_after != report.latency_before)
        plugin.handler().wait_for_restart (Vst::kLatencyChanged, std::chrono::milliseconds (3000));
    print_handler (plugin.handler(), verbose);
    return 0;
}

//==============================================================================
struct Global_Options
{
    std::string bundle;
    std::string state_file;
    bool verbose = false;
    Loaded_Plugin::Options load_options;
};

// The options before the command; an exit code when there is nothing more to do.
std::optional<int> parse_global_options (Args& args, Global_Options& global)
{
    global.bundle = std::getenv ("SOLVANE_VST3_BUNDLE") != nullptr ? std::getenv ("SOLVANE_VST3_BUNDLE") : SOLVANE_DEFAULT_BUNDLE;
    while (! args.done() && args.peek().rfind ("-", 0) == 0)
    {
        const auto item = args.take();
        if (item == "--bundle" && ! args.done()) global.bundle = args.take();
        else if (item == "--state" && ! args.done()) global.state_file = args.take();
        else if (item == "--direct") global.load_options.connect_through_proxies = false;
        else if (item == "--host-name" && ! args.done()) global.load_options.host_name = to_utf16 (args.take());
        else if (item == "-v" || item == "--verbose") global.verbose = true;
        else if (item == "-h" || item == "--help") { std::fputs (usage_text, stdout); return 0; }
        else die ("unknown option " + item + "\n" + usage_text);
    }
    if (args.done())
    {
        std::fputs (usage_text, stderr);
        return 2;
    }
    return std::nullopt;
}

// The commands that work on one created plug-in.
int run_plugin_command (const std::string& command, const Vst3_Module& module, Loaded_Plugin& plugin, Args& args, bool verbose)
{
    if (command == "info") return run_info (module, plugin, args, verbose);
    if (command == "view") return run_view (plugin, args);
    if (command == "buses") return run_buses (plugin, args);
    if (command == "params") return run_params (plugin, args);
    if (command == "text" || command == "value") return run_text_or_value (command, plugin, args);
    if (command == "arrangements") return run_arrangements (plugin, args);
    if (command == "state-get" || command == "state-set") return run_state (command, plugin, args, verbose);
    if (command == "latency") return run_latency (plugin, args, verbose);
    if (command == "process") return run_process (plugin, args, verbose);
    die ("unknown command " + command + "\n" + usage_text);
}

int run (int argc, char** argv)
{
    Args args;
    for (int i = 1; i < argc; ++i)
        args.items.emplace_back (argv[i]);

    Global_Options global;
    if (const auto exit_code = parse_global_options (args, global))
        return *exit_code;
    const auto command = args.take();
    if (global.bundle.empty())
        die ("no bundle given (--bundle)");

    std::string error;
    auto module = Vst3_Module::load (global.bundle, &error);
    if (module == nullptr)
        die (error);

    if (command == "classes")
    {
        parse_options (args, {}, {});
        print_classes (*module);
        return 0;
    }
    if (command == "presonus")
        return run_presonus (module, global.load_options, args);

    auto plugin = Loaded_Plugin::create (module, global.load_options, &error);
    if (plugin == nullptr)
        die (error);
    if (! global.state_file.empty())
    {
        const auto r = plugin->set_state (read_file (global.state_file));
        if (r != Steinberg::kResultOk)
            die ("setState of " + global.state_file + ": " + tresult_name (r));
    }
    return run_plugin_command (command, *module, *plugin, args, global.verbose);
}

} // namespace

int main (int argc, char** argv)
{
    return run (argc, argv);
}

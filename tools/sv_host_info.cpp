// sv_host's commands that read what the plug-in declares and holds: info,
// classes, buses, params, text, value, arrangements, state-get and state-set;
// and the component-handler calls they print.
#include "sv_host_commands.h"

#include <algorithm>
#include <cstdio>

namespace sv_host
{
namespace
{
// Names match exactly and in lower case, so "Stereo" is refused. An unknown name ends the process
// before the plug-in is asked for anything.
Vst::SpeakerArrangement arrangement_from (const std::string& name)
{
    namespace S = Vst::SpeakerArr;
    if (name == "mono") return S::kMono;
    if (name == "stereo") return S::kStereo;
    if (name == "5.1") return S::k51;
    if (name == "empty") return S::kEmpty;
    die ("unknown arrangement " + name);
}

const char* direction_name (Vst::BusDirection d) { return d == Vst::kInput ? "in" : "out"; }

void print_buses (const Loaded_Plugin& plugin)
{
    for (const auto& bus : plugin.buses())
    {
        // The channel count is what the bus reports, while the arrangement printed below is a
        // separate answer with its own result code, so the two can be compared.
        std::printf ("bus %s %s %d: \"%s\" %s, %d ch%s", bus.media_type == Vst::kAudio ? "audio" : "event",
                     direction_name (bus.direction), bus.index, bus.name.c_str(),
                     bus.bus_type == Vst::kMain ? "main" : "aux", bus.channel_count,
                     (bus.flags & Vst::BusInfo::kDefaultActive) != 0 ? ", default active" : "");
        // Event buses carry no speaker arrangement. For an audio bus whose query failed, the
        // result's name is printed in place of the arrangement, which keeps the failure visible in
        // the listing.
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
        // These fields are filled from the factory's second class info, so they are printed just
        // for classes that have it. Others get the single line above.
        if (c.has_info2)
            std::printf ("  vendor \"%s\" version \"%s\" sub-categories \"%s\" sdk \"%s\" flags 0x%x\n",
                         c.vendor.c_str(), c.version.c_str(), c.sub_categories.c_str(), c.sdk_version.c_str(), c.class_flags);
    }
}

// Picks the normalised values whose texts are shown. A step count of n means n + 1 values, so 3
// steps give 0, 1/3, 2/3 and 1. A continuous parameter (0 steps) with count 5 gives 0, 0.25, 0.5,
// 0.75 and 1.
std::vector<double> sample_values (const Param_Info& p, int count)
{
    std::vector<double> values;
    // The limit is 12 even for a smaller count, so a parameter with 11 steps shows its 12 values
    // although 5 were asked for. With 20 steps and count 5 the evenly spaced branch is used, and
    // those values need not fall on steps.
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
    // Counts the whole list before --match is applied, so the number can exceed the lines that
    // follow.
    std::printf ("%zu parameters\n", all.size());
    for (const auto& p : all)
    {
        // A case-sensitive search for the text anywhere in the title; without --match each
        // parameter passes.
        if (! match.empty() && p.title.find (match) == std::string::npos)
            continue;
        // The default and current texts come from the plug-in's own conversion of the normalised
        // value, the same call the text command uses.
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
} // namespace

// With verbose the recorded calls are listed one by one in the order events() holds them. The
// summary of restart flags is printed either way, so a latency or parameter change request shows
// up without -v.
void print_handler (const Component_Handler& handler, bool verbose)
{
    if (verbose)
    {
        for (const auto& e : handler.events())
        {
            // There is no default case: a new Handler_Event kind prints nothing until it gets a
            // line here.
            switch (e.kind)
            {
                case Handler_Event::Kind::begin_edit:   std::printf ("handler: beginEdit %u\n", e.id); break;
                case Handler_Event::Kind::perform_edit: std::printf ("handler: performEdit %u %.6g\n", e.id, e.value); break;
                case Handler_Event::Kind::end_edit:     std::printf ("handler: endEdit %u\n", e.id); break;
                case Handler_Event::Kind::restart:      std::printf ("handler: restartComponent %s\n", restart_flag_names (e.flags).c_str()); break;
                // The dirty flag travels in the event's numeric value field, hence the cast.
                case Handler_Event::Kind::set_dirty:    std::printf ("handler: setDirty %d\n", (int) e.value); break;
                case Handler_Event::Kind::open_editor:  std::printf ("handler: requestOpenEditor\n"); break;
                case Handler_Event::Kind::start_group:  std::printf ("handler: startGroupEdit\n"); break;
                case Handler_Event::Kind::finish_group: std::printf ("handler: finishGroupEdit\n"); break;
            }
        }
    }
    std::printf ("restartComponent flags seen: %s\n", restart_flag_names (handler.restart_flags()).c_str());
}

//==============================================================================
int run_classes (const Vst3_Module& module, Args& args)
{
    // Called for its check, not its result: with both lists empty, an argument starting with "--"
    // ends the process. Plain words are collected and ignored.
    parse_options (args, {}, {});
    print_classes (module);
    return 0;
}

int run_info (const Vst3_Module& module, Loaded_Plugin& plugin, Args& args, bool verbose)
{
    parse_options (args, {}, {});
    print_classes (module);
    print_buses (plugin);
    std::printf ("parameters: %zu\n", plugin.parameters().size());
    std::printf ("latency: %u samples, tail: %u samples\n", plugin.latency(), plugin.tail());
    std::printf ("messages between component and controller: %d\n", plugin.messages_between_sides());
    // Comes after the bus, parameter and latency queries, so what the handler recorded up to then
    // is reported last.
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
    // A --texts of 0 or less drops the line of sample texts. The default of 5 is also the count
    // sample_values works from when the option is absent.
    print_params (plugin, to_int (o.get ("--texts", "5"), "--texts"), o.get ("--match"));
    return 0;
}

int run_text_or_value (const std::string& command, Loaded_Plugin& plugin, Args& args)
{
    const auto o = parse_options (args, {}, {});
    // A value such as -6 counts as a positional word, because parse_options treats just a double
    // dash as an option.
    if (o.positional.size() != 2)
        die (command + " needs PARAM and a value");
    std::string error;
    const auto p = plugin.find_parameter (o.positional[0], &error);
    if (! p)
        die (error);
    if (command == "text")
    {
        // NORM has to be a finite number but is not limited to 0..1 here; it reaches the plug-in
        // as given.
        std::printf ("%s\n", plugin.value_text (p->id, to_number (o.positional[1], "NORM")).c_str());
        return 0;
    }
    const auto v = plugin.text_value (p->id, o.positional[1]);
    if (! v)
        die ("the plug-in refuses \"" + o.positional[1] + "\"");
    // The parsed value is turned back into text, so rounding or clamping by the plug-in is seen
    // beside the number.
    std::printf ("%.9g (\"%s\")\n", *v, plugin.value_text (p->id, *v).c_str());
    return 0;
}

int run_arrangements (Loaded_Plugin& plugin, Args& args)
{
    const auto o = parse_options (args, {}, {});
    if (o.positional.size() < 2 || o.positional.size() > 3)
        die ("arrangements needs IN OUT [SIDECHAIN]");
    std::vector<Vst::SpeakerArrangement> ins { arrangement_from (o.positional[0]) };
    // The side-chain is the third word but the second input bus. "stereo stereo mono" gives the
    // inputs stereo and mono and the output stereo.
    if (o.positional.size() == 3)
        ins.push_back (arrangement_from (o.positional[2]));
    // A refusal is a result to report, not an error: the exit code stays 0, and the buses are
    // printed afterwards to show the arrangements that hold now.
    const auto r = plugin.set_bus_arrangements (ins, { arrangement_from (o.positional[1]) });
    std::printf ("setBusArrangements: %s\n", tresult_name (r).c_str());
    print_buses (plugin);
    return 0;
}

int run_state (const std::string& command, Loaded_Plugin& plugin, Args& args, bool verbose)
{
    const auto o = parse_options (args, { "--out", "--in" }, { "--controller" });
    if (command == "state-set")
    {
        // state-set first loads, then shares the read-back below with state-get, so its output is
        // the state the plug-in returns and not a copy of the input file.
        if (! o.has ("--in"))
            die ("state-set needs --in FILE");
        const auto r = plugin.set_state (read_file (o.get ("--in")));
        std::printf ("setState + setComponentState: %s\n", tresult_name (r).c_str());
        // A refused state ends with code 1 and without a read-back.
        if (r != Steinberg::kResultOk)
            return 1;
    }
    // --controller selects what is read back for both commands; it does not change what state-set
    // loads.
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
    // Setting a state may make the plug-in call the handler, so those calls are printed after the
    // dump.
    if (command == "state-set")
        print_handler (plugin.handler(), verbose);
    return 0;
}

} // namespace sv_host

// sv_host's presonus command: a PreSonus host with one track, its context
// calls, the editor's set calls and the gain reduction the plug-in reports.
#include "sv_host_commands.h"

#include <algorithm>
#include <cstdio>

namespace sv_host
{
namespace
{
const char* context_call_name (Context_Call::Kind kind)
{
    // The switch has no default, so a compiler that warns about unhandled enum values points here
    // when a kind is added. The "?" below covers only a value outside the enum.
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

// The handler keeps recording until it is cleared, so clearing at the end makes each printout show
// only the calls since the one before.
void print_context_calls (Component_Handler& handler)
{
    for (const auto& c : handler.context_calls())
    {
        std::printf ("host context: %s \"%s\"", context_call_name (c.kind), c.id.c_str());
        // The value is printed for numeric sets only. A get call carries no value in the record,
        // just its id and result.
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
    // The snapshot's fields are read only after kResultOk; a refusal is printed and the run goes
    // on.
    if (context.get_track (t) != Steinberg::kResultOk)
    {
        std::printf ("processor track: unavailable\n");
        return;
    }
    std::printf ("processor track: name \"%s\", colour 0x%08x (ARGB), mute %d, solo %d, index %d%s\n",
                 to_utf8 (t.name).c_str(), t.colour, t.mute, t.solo, t.index,
                 t.has_modifier ? "" : " (no host-context object)");
}

// An option that is not given falls back to the default beside it, so a bare presonus command
// still has a complete track.
Fake_Track track_from (const Command_Options& o)
{
    Fake_Track track;
    track.name = o.get ("--name", "Track 1");
    // The default 0xff336699 is above the int32 maximum, so it is read as unsigned and then cast.
    // The bits stay the same and the stored number is -13408615.
    track.colour = (int32) to_uint32 (o.get ("--color", "0xff336699"), "--color");
    track.mute = to_int (o.get ("--mute", "0"), "--mute");
    track.solo = to_int (o.get ("--solo", "0"), "--solo");
    track.index = to_int (o.get ("--index", "0"), "--index");
    // Without --answer the set that Fake_Track starts with stands. With it, the list replaces that
    // set: "name,mute" leaves exactly those two answered, and a list with no ids in it leaves
    // none. If the option is repeated, get() takes the last one.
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
    // An interface counts as offered only if the query succeeds and also yields a pointer.
    const auto offered = [&] (const Steinberg::TUID iid) {
        void* obj = nullptr;
        if (plugin.controller()->queryInterface (iid, &obj) != Steinberg::kResultOk || obj == nullptr)
            return false;
        // A successful queryInterface hands over a reference. The pointer served only as a test,
        // so that reference is given back at once.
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
        // The split is at the first '=': "mute=1" gives the id "mute" and the value 1. Each item
        // is checked when its turn comes, so the sets before a malformed one have already been
        // made when the run ends.
        const auto eq = assignment.find ('=');
        if (eq == std::string::npos)
            die ("--set needs ID=N: " + assignment);
        const auto id = assignment.substr (0, eq);
        const auto value = (int32) to_int (assignment.substr (eq + 1), "--set");
        const auto r = context.editor_set_value (id.c_str(), value);
        std::printf ("editor sets \"%s\" to %d: %s\n", id.c_str(), value, tresult_name (r).c_str());
    }
    // One notify follows all the sets, so the track and the calls printed next show their combined
    // effect.
    context.editor_notify();
    print_track (context);
    print_context_calls (plugin.handler());
}

// Samples start to start + n of `audio`.
Audio piece_of (const Audio& audio, int64_t start, int64_t n)
{
    // The piece is allocated at its full length first, because std::copy writes into existing
    // samples. The caller must keep start + n within the audio; nothing is clipped here.
    auto piece = Audio::silence (audio.num_channels(), n, audio.sample_rate);
    for (int c = 0; c < audio.num_channels(); ++c)
        std::copy (audio.channels[(size_t) c].begin() + start, audio.channels[(size_t) c].begin() + start + n,
                   piece.channels[(size_t) c].begin());
    return piece;
}

// The changes that fall in that piece, at their places in it.
std::vector<Param_Point> points_within (const std::vector<Param_Point>& points, int64_t start, int64_t n)
{
    // The range is half open, so a change on a border belongs to one piece only. With start 4800
    // and n 4800, a change at sample 5000 lands at 200, and one at 9600 is left for the next
    // piece.
    std::vector<Param_Point> here;
    for (const auto& p : points)
        if (p.sample >= start && p.sample < start + n)
            here.push_back ({ p.id, p.normalized, p.sample - start });
    return here;
}

// Processes the file in pieces of 100 ms, printing the gain reduction the
// plug-in reports after each.
void print_gain_reduction_of (Loaded_Plugin& plugin, const Command_Options& o)
{
    const auto input = read_wav_or_die (o.get ("--in"));
    // The IPtr holds its own reference to the interface for the whole loop and releases it when
    // the function returns.
    Steinberg::IPtr<Presonus::IGainReductionInfo> report = Steinberg::FUnknownPtr<Presonus::IGainReductionInfo> (plugin.controller());
    if (report == nullptr)
        die ("the controller does not offer IGainReductionInfo");
    // The arrangements come before preparing, since VST3 takes them only while the component is
    // inactive. Passing no side-chain leaves a second input bus with the arrangement it has.
    if (set_arrangements_for (plugin, input, nullptr) != Steinberg::kResultTrue)
        die ("the plug-in refuses the input's channel count");

    // The presonus command accepts neither --tail nor --blocks, so here the tail is 0 and the
    // block pattern stays empty. That is why preparing with block_size alone is enough.
    const auto settings = process_settings_from (o);
    prepare_or_die (plugin, input.sample_rate, settings.block_size);

    const auto params = parse_params (plugin, o.all ("--param"));
    // At 48000 Hz a step is 4800 samples. The lower bound of 1 keeps the loop moving at rates
    // under 10 Hz, where the product truncates to 0.
    const auto step = std::max<int64_t> (1, (int64_t) (input.sample_rate * 0.1));
    for (int64_t start = 0; start < input.length(); start += step)
    {
        // The last piece may be shorter: 10000 samples at 48000 Hz give pieces of 4800, 4800 and
        // 400. An empty file gives none.
        const auto n = std::min (step, input.length() - start);
        Audio out;
        process_or_die (plugin, piece_of (input, start, n), nullptr, points_within (params, start, n), settings, out, nullptr);
        // The time printed is the end of the piece, as the report is read after that piece went
        // through.
        std::printf ("%8.3f s  gain reduction %.2f dB\n", (double) (start + n) / input.sample_rate, report->getGainReductionValueInDb());
    }
}
} // namespace

int run_presonus (const std::shared_ptr<Vst3_Module>& module, Loaded_Plugin::Options options, Args& args)
{
    const auto o = parse_options (args, { "--name", "--color", "--mute", "--solo", "--index", "--answer", "--set", "--in", "--block", "--param" },
                                  { "--after-connect" });
    // The options are a copy, so these changes stay inside this command. They have to be complete
    // before create_or_die receives them.
    options.presonus_track = track_from (o);
    if (o.has ("--after-connect"))
        options.handler_order = Loaded_Plugin::Options::Handler_Order::after_connect;

    const auto plugin = create_or_die (module, options);
    print_offered_interfaces (*plugin);

    // Both pointers are declared after `plugin`, so they are destroyed before it and release their
    // references while it still exists.
    Steinberg::IPtr<Solvane::IHost_Context> context = Steinberg::FUnknownPtr<Solvane::IHost_Context> (plugin->controller());
    Steinberg::IPtr<Presonus::IContextInfoHandler> notifier = Steinberg::FUnknownPtr<Presonus::IContextInfoHandler> (plugin->controller());
    if (context == nullptr || notifier == nullptr)
        die ("the controller does not offer the host context");

    // The track is printed before and after the notification, which shows what the plug-in knew on
    // its own and what it picked up when told of a change.
    print_track (*context);
    notifier->notifyContextInfoChange();
    print_track (*context);
    // Printing here also empties the record, so the calls made by the editor's sets are listed
    // apart from those made during setup.
    print_context_calls (plugin->handler());

    if (o.has ("--set"))
        make_editor_sets (*plugin, *context, o.all ("--set"));
    // --block and --param are read in this step only; without --in they have no effect.
    if (o.has ("--in"))
        print_gain_reduction_of (*plugin, o);
    return 0;
}

} // namespace sv_host

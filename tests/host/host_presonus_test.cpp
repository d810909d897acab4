// The PreSonus extensions as a PreSonus host sees them: the track context the
// host offers through its component handler, the mute and solo the editor
// sets on the host, and the gain reduction the host reads.
#include "tests/support/host_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>


namespace host_test
{
namespace
{
using Steinberg::kResultOk;
using Steinberg::kResultFalse;
using Order = Loaded_Plugin::Options::Handler_Order;

template <typename I>
Steinberg::IPtr<I> controller_interface (const Loaded_Plugin& plugin)
{
    if (plugin.controller() == nullptr)
        return {};
    return Steinberg::FUnknownPtr<I> (plugin.controller());
}

struct Track
{
    std::string name;
    uint32 colour = 0;
    bool mute = false, solo = false;
    int index = 0;
    bool has_modifier = false;
};

// What the processor holds, read on its message thread after every update
// already posted there.
Track processor_track (Solvane::IHost_Context& context)
{
    Solvane::Track_Snapshot s {};
    EXPECT_EQ (context.get_track (s), kResultOk);
    return { to_utf8 (s.name), s.colour, s.mute != 0, s.solo != 0, s.index, s.has_modifier != 0 };
}

Fake_Track drums()
{
    Fake_Track t;
    t.name = "Drums \xc3\xbc";   // "Drums ü"
    t.colour = (int32) 0x80112233u;
    t.mute = 1;
    t.solo = 0;
    t.index = 7;
    return t;
}

std::vector<std::string> get_ids (const Component_Handler& handler)
{
    std::vector<std::string> ids;
    for (const auto& c : handler.context_calls())
        if (c.kind == Context_Call::Kind::get_int || c.kind == Context_Call::Kind::get_string)
            ids.push_back (c.id);
    return ids;
}

Loaded_Plugin::Options presonus_options (Order order = Order::before_connect, bool proxies = true)
{
    Loaded_Plugin::Options options;
    options.connect_through_proxies = proxies;
    options.handler_order = order;
    options.presonus_track = drums();
    return options;
}

TEST (HostPresonus, ControllerOffersTheExtensions)
{
    auto plugin = make_plugin (presonus_options());
    ASSERT_NE (plugin, nullptr);
    EXPECT_NE (controller_interface<Presonus::IContextInfoHandler> (*plugin), nullptr);
    EXPECT_NE (controller_interface<Presonus::IContextInfoHandler2> (*plugin), nullptr);
    // The plug-in has gain-reduction meters, so the report is offered.
    EXPECT_NE (controller_interface<Presonus::IGainReductionInfo> (*plugin), nullptr);
    EXPECT_NE (controller_interface<Solvane::IHost_Context> (*plugin), nullptr);
    // The component is not the controller and offers none of them.
    EXPECT_EQ (Steinberg::FUnknownPtr<Presonus::IGainReductionInfo> (plugin->component()), nullptr);
}

// The host may set its handler before or after it connects the two sides;
// either way the track must arrive converted: colour bytes 1 and 3 swapped
// (0x80112233 -> ARGB 0x80332211), name, mute, solo and index as given.
TEST (HostPresonus, TrackArrivesConvertedInEitherConnectionOrder)
{
    struct Row
    {
        const char* name;
        Order order;
        bool proxies;
        bool handler2;   // notify through IContextInfoHandler2
    };
    const Row rows[] = {
        { "handler before connect, proxies", Order::before_connect, true, false },
        { "handler after connect, proxies", Order::after_connect, true, false },
        { "handler before connect, direct", Order::before_connect, false, true },
        { "handler after connect, direct", Order::after_connect, false, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto plugin = make_plugin (presonus_options (row.order, row.proxies));
        ASSERT_NE (plugin, nullptr);
        auto context = controller_interface<Solvane::IHost_Context> (*plugin);
        ASSERT_NE (context, nullptr);

        const auto before = processor_track (*context);
        EXPECT_EQ (before.name, "");
        EXPECT_EQ (before.colour, 0xff000000u);
        EXPECT_EQ (before.index, -1);
        EXPECT_TRUE (before.has_modifier);

        // The host calls from its own thread; the processor gets the
        // track on its message thread.
        if (row.handler2)
            controller_interface<Presonus::IContextInfoHandler2> (*plugin)->notifyContextInfoChange ("");
        else
            controller_interface<Presonus::IContextInfoHandler> (*plugin)->notifyContextInfoChange();

        EXPECT_EQ (get_ids (plugin->handler()), (std::vector<std::string> { "color", "name", "solo", "mute", "index" }));
        const auto t = processor_track (*context);
        EXPECT_EQ (t.name, "Drums \xc3\xbc");
        EXPECT_EQ (t.colour, 0x80332211u);
        EXPECT_TRUE (t.mute);
        EXPECT_FALSE (t.solo);
        EXPECT_EQ (t.index, 7);
    }
}

// Each notification replaces all five fields; what the host does not answer
// takes its "none" value, and a host that answers nothing changes nothing.
TEST (HostPresonus, PartialAnswersStillUpdate)
{
    struct Row
    {
        const char* name;
        std::set<std::string> answered;
        Track expected;
    };
    const Row rows[] = {
        { "index only", { "index" }, { "", 0u, false, false, 7 } },
        { "name and solo", { "name", "solo" }, { "Drums \xc3\xbc", 0u, false, true, -1 } },
        { "colour and mute", { "color", "mute" }, { "", 0x80332211u, true, false, -1 } },
        // Keeps the full update before it.
        { "nothing", {}, { "Drums \xc3\xbc", 0x80332211u, true, false, 7 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto plugin = make_plugin (presonus_options());
        ASSERT_NE (plugin, nullptr);
        auto context = controller_interface<Solvane::IHost_Context> (*plugin);
        auto notifier = controller_interface<Presonus::IContextInfoHandler> (*plugin);
        ASSERT_NE (context, nullptr);
        ASSERT_NE (notifier, nullptr);

        auto track = drums();
        track.solo = row.answered.count ("solo") != 0 ? 1 : 0;
        plugin->handler().offer_context (track);
        notifier->notifyContextInfoChange();

        track.answered = row.answered;
        plugin->handler().offer_context (track);
        notifier->notifyContextInfoChange();

        const auto t = processor_track (*context);
        EXPECT_EQ (t.name, row.expected.name);
        EXPECT_EQ (t.colour, row.expected.colour);
        EXPECT_EQ (t.mute, row.expected.mute);
        EXPECT_EQ (t.solo, row.expected.solo);
        EXPECT_EQ (t.index, row.expected.index);
    }
}

// A host that fills the whole name buffer without a terminator, and a name
// cut in the middle of a surrogate pair.
TEST (HostPresonus, LongNamesAreCutAndTerminated)
{
    struct Row
    {
        const char* name;
        std::string host_name;
        std::string expected;
    };
    const Row rows[] = {
        { "200 characters", std::string (200, 'x'), std::string (127, 'x') },
        { "exactly 127", std::string (127, 'y'), std::string (127, 'y') },
        // The 127th and 128th characters are one emoji (a surrogate pair).
        { "pair cut in half", std::string (126, 'z') + "\xf0\x9f\x98\x80", std::string (126, 'z') + "\xef\xbf\xbd" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto plugin = make_plugin (presonus_options());
        ASSERT_NE (plugin, nullptr);
        auto track = drums();
        track.name = row.host_name;
        track.unterminated_names = true;
        plugin->handler().offer_context (track);
        controller_interface<Presonus::IContextInfoHandler> (*plugin)->notifyContextInfoChange();
        EXPECT_EQ (processor_track (*controller_interface<Solvane::IHost_Context> (*plugin)).name, row.expected);
    }
}

// What the editor's mute and solo buttons do.
TEST (HostPresonus, EditorSetsMuteAndSoloOnTheHost)
{
    auto plugin = make_plugin (presonus_options (Order::after_connect));
    ASSERT_NE (plugin, nullptr);
    auto context = controller_interface<Solvane::IHost_Context> (*plugin);
    ASSERT_NE (context, nullptr);

    EXPECT_EQ (context->editor_set_value ("solo", 1), kResultOk);
    EXPECT_EQ (context->editor_set_value ("mute", 0), kResultOk);
    EXPECT_EQ (plugin->handler().track().solo, 1);
    EXPECT_EQ (plugin->handler().track().mute, 0);

    int32 value = -5;
    EXPECT_EQ (context->editor_get_value ("index", value), kResultOk);
    EXPECT_EQ (value, 7);

    // The editor's re-read shows the new state at once (message thread).
    EXPECT_EQ (context->editor_notify(), kResultOk);
    const auto t = processor_track (*context);
    EXPECT_TRUE (t.solo);
    EXPECT_FALSE (t.mute);

    // A value the host refuses: false, and the value is left alone.
    auto track = plugin->handler().track();
    track.answered = { "name" };
    plugin->handler().offer_context (track);
    value = -5;
    EXPECT_EQ (context->editor_get_value ("index", value), kResultFalse);
    EXPECT_EQ (value, -5);
    EXPECT_EQ (context->editor_set_value ("mute", 1), kResultFalse);
    EXPECT_EQ (plugin->handler().track().mute, 0);

    std::vector<std::pair<std::string, double>> sets;
    for (const auto& c : plugin->handler().context_calls())
        if (c.kind == Context_Call::Kind::set_int)
            sets.emplace_back (c.id, c.value);
    EXPECT_EQ (sets, (std::vector<std::pair<std::string, double>> { { "solo", 1.0 }, { "mute", 0.0 }, { "mute", 1.0 } }));
}

// Hosts without the extension, or without a handler at all: every call
// answers false, the track fields keep their values, nothing crashes.
TEST (HostPresonus, WithoutTheProviderEverythingAnswersFalse)
{
    for (const auto order : { Order::before_connect, Order::never })
    {
        SCOPED_TRACE (order == Order::never ? "no handler" : "handler without the context");
        Loaded_Plugin::Options options;
        options.handler_order = order;
        auto plugin = make_plugin (options);
        ASSERT_NE (plugin, nullptr);
        auto context = controller_interface<Solvane::IHost_Context> (*plugin);
        ASSERT_NE (context, nullptr);

        controller_interface<Presonus::IContextInfoHandler> (*plugin)->notifyContextInfoChange();
        EXPECT_EQ (context->editor_notify(), kResultOk);   // the object exists; it does nothing
        int32 value = 3;
        EXPECT_EQ (context->editor_get_value ("mute", value), kResultFalse);
        EXPECT_EQ (value, 3);
        EXPECT_EQ (context->editor_set_value ("solo", 1), kResultFalse);

        const auto t = processor_track (*context);
        EXPECT_EQ (t.name, "");
        EXPECT_EQ (t.colour, 0xff000000u);
        EXPECT_FALSE (t.mute);
        EXPECT_FALSE (t.solo);
        EXPECT_EQ (t.index, -1);
        EXPECT_TRUE (plugin->handler().context_calls().empty());
    }
}

// The console tool as a PreSonus host: the track it offers, what the
// processor makes of it, and the editor's set call reaching the host.
TEST (HostPresonus, ConsoleToolActsAsAPresonusHost)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path (SOLVANE_HOST_TEST_OUTPUT_DIR) / "presonus";
    fs::create_directories (dir);
    const auto log = (dir / "sv_host_presonus.log").string();
    const auto command = std::string ("'") + SOLVANE_SV_HOST + "' --bundle '" + SOLVANE_VST3_BUNDLE
                       + "' presonus --name Keys --color 0x80112233 --solo 1 --index 2 --answer name,color,solo,index,mute"
                         " --set mute=1 --after-connect > '" + log + "' 2>&1";
    const auto status = std::system (command.c_str());
    std::ifstream in (log);
    std::stringstream text;
    text << in.rdbuf();
    const auto output = text.str();
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << output;

    for (const char* expected : { "IGainReductionInfo yes",
                                  "processor track: name \"Keys\", colour 0x80332211 (ARGB), mute 0, solo 1, index 2",
                                  "editor sets \"mute\" to 1: kResultOk",
                                  "host context: setContextInfoValue (int) \"mute\" 1 -> kResultOk",
                                  "processor track: name \"Keys\", colour 0x80332211 (ARGB), mute 1, solo 1, index 2" })
        EXPECT_NE (output.find (expected), std::string::npos) << expected << "\n" << output;
}

// Gain reduction as the host reads it: the real current reduction in dB.
class HostGainReduction : public testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 480;

    void SetUp() override
    {
        plugin = make_plugin (presonus_options());
        ASSERT_NE (plugin, nullptr);
        report = controller_interface<Presonus::IGainReductionInfo> (*plugin);
        ASSERT_NE (report, nullptr);
        std::string error;
        ASSERT_TRUE (plugin->prepare (rate, block, &error)) << error;
    }

    // One second of a constant level (DC), with the changes at its start.
    void run (float level, std::vector<Param_Point> params)
    {
        Audio in = Audio::silence (2, (int64_t) rate, rate), out;
        for (auto& ch : in.channels)
            std::fill (ch.begin(), ch.end(), level);
        Process_Settings settings;
        settings.block_size = block;
        std::string error;
        ASSERT_TRUE (plugin->process (in, nullptr, params, settings, out, nullptr, &error)) << error;
    }

    std::unique_ptr<Loaded_Plugin> plugin;
    Steinberg::IPtr<Presonus::IGainReductionInfo> report;
};

TEST_F (HostGainReduction, ZeroAtRestAndOnAFreshInstance)
{
    EXPECT_EQ (report->getGainReductionValueInDb(), 0.0);
    run (0.1f, {});
    // The compressor runs at its defaults (0 dB threshold, knee down to
    // -7.1 dB): -20 dB passes untouched.
    EXPECT_EQ (report->getGainReductionValueInDb(), 0.0);
}

// 0.5 is -6.02 dB; at threshold -30 dB and ratio 4 (knee 14.3 dB) the
// compressor settles at (1 - 1/4) x 23.98 = 17.98 dB of reduction.
TEST_F (HostGainReduction, ReportsTheCompressorsAndTheGatesReduction)
{
    run (0.5f, { change (*plugin, "compthreshold", "-30"), change (*plugin, "compratio", "4") });
    const double compressing = report->getGainReductionValueInDb();
    EXPECT_NEAR (compressing, -17.98, 0.05);

    // A state saved now must not make a fresh instance report anything.
    auto other = make_plugin (presonus_options());
    ASSERT_NE (other, nullptr);
    ASSERT_EQ (other->set_state (plugin->get_state()), kResultOk);
    EXPECT_EQ (controller_interface<Presonus::IGainReductionInfo> (*other)->getGainReductionValueInDb(), 0.0);

    // The gate alone, on a level far below its -60 dB threshold.
    run (0.0001f, { change (*plugin, "compenabled", "0"), change (*plugin, "gateenabled", "1") });
    EXPECT_LT (report->getGainReductionValueInDb(), -1.0);
    EXPECT_GE (report->getGainReductionValueInDb(), -100.0);
}

TEST_F (HostGainReduction, ZeroWhileBypassedOrSwitchedOff)
{
    const auto compress = [this] (std::vector<Param_Point> extra) {
        std::vector<Param_Point> params { change (*plugin, "compthreshold", "-30"), change (*plugin, "compratio", "8"),
                                          change (*plugin, "bypass", "1"), change (*plugin, "compenabled", "1"),
                                          change (*plugin, "compsc_eq_listen_enabled", "0") };
        run (0.5f, params);
        EXPECT_LT (report->getGainReductionValueInDb(), -10.0);
        run (0.5f, extra);
    };

    compress ({ change (*plugin, "bypass", "0") });
    EXPECT_EQ (report->getGainReductionValueInDb(), 0.0) << "chain off";
    compress ({ change (*plugin, "compenabled", "0") });
    EXPECT_EQ (report->getGainReductionValueInDb(), 0.0) << "compressor off";
    compress ({ change (*plugin, "compsc_eq_listen_enabled", "1") });
    EXPECT_EQ (report->getGainReductionValueInDb(), 0.0) << "listening to the side-chain";
}

// A host that ends the controller first and keeps the component running:
// the editor's poll and the host's calls must find no controller and touch
// nothing that went with it. Run under AddressSanitizer in CI.
TEST (HostPresonus, TerminatingTheControllerFirstIsSafe)
{
    for (const auto order : { Order::before_connect, Order::after_connect })
    {
        SCOPED_TRACE (order == Order::after_connect ? "handler after connect" : "handler before connect");
        auto plugin = make_plugin (presonus_options (order));
        ASSERT_NE (plugin, nullptr);
        auto context = controller_interface<Solvane::IHost_Context> (*plugin);
        auto report = controller_interface<Presonus::IGainReductionInfo> (*plugin);
        auto notifier = controller_interface<Presonus::IContextInfoHandler> (*plugin);
        ASSERT_NE (context, nullptr);
        ASSERT_NE (report, nullptr);
        ASSERT_NE (notifier, nullptr);
        std::string error;
        ASSERT_TRUE (plugin->prepare (48000.0, 256, &error)) << error;
        notifier->notifyContextInfoChange();
        EXPECT_EQ (processor_track (*context).index, 7);

        plugin->terminate_controller();
        // Nothing of the plug-in holds the host's handler any more.
        EXPECT_EQ (plugin->handler().references(), 1u);
        plugin->handler().clear_context_calls();

        EXPECT_FALSE (processor_track (*context).has_modifier);
        EXPECT_EQ (context->editor_notify(), kResultFalse);
        EXPECT_EQ (context->editor_set_value ("mute", 1), kResultFalse);
        int32 value = 0;
        EXPECT_EQ (context->editor_get_value ("mute", value), kResultFalse);
        notifier->notifyContextInfoChange();

        const Audio in = test_signal (2, 4096, 48000.0);
        Audio out;
        Process_Settings settings;
        settings.block_size = 256;
        ASSERT_TRUE (plugin->process (in, nullptr, {}, settings, out, nullptr, &error)) << error;
        EXPECT_LE (report->getGainReductionValueInDb(), 0.0);
        EXPECT_TRUE (plugin->handler().context_calls().empty());

        // The component goes too; what the host still holds answers
        // as if there were no plug-in behind it.
        plugin.reset();
        EXPECT_EQ (report->getGainReductionValueInDb(), 0.0);
        Solvane::Track_Snapshot s {};
        EXPECT_EQ (context->get_track (s), kResultFalse);
        EXPECT_EQ (context->editor_notify(), kResultFalse);
        notifier->notifyContextInfoChange();
    }
}

// Once the plug-in is gone it holds nothing of the host: our factory's
// controller wrapper and the host context release what they took.
TEST (HostPresonus, TeardownReleasesEveryHostObject)
{
    for (const auto order : { Order::before_connect, Order::after_connect })
    {
        SCOPED_TRACE (order == Order::after_connect ? "handler after connect" : "handler before connect");
        auto plugin = make_plugin (presonus_options (order));
        ASSERT_NE (plugin, nullptr);
        controller_interface<Presonus::IContextInfoHandler> (*plugin)->notifyContextInfoChange();
        EXPECT_EQ (processor_track (*controller_interface<Solvane::IHost_Context> (*plugin)).index, 7);
        const auto handler = plugin->shared_handler();
        const auto application = plugin->shared_host_application();
        plugin.reset();
        EXPECT_EQ (handler->references(), 1u);
        EXPECT_EQ (application->references(), 1u);
    }
}

// A notification posted to the message thread whose processor is destroyed
// before it runs is dropped.
TEST (HostPresonus, PostedUpdateOutlivingTheProcessorIsDropped)
{
    for (int round = 0; round < 20; ++round)
    {
        auto plugin = make_plugin (presonus_options());
        ASSERT_NE (plugin, nullptr);
        auto notifier = controller_interface<Presonus::IContextInfoHandler> (*plugin);
        ASSERT_NE (notifier, nullptr);
        notifier->notifyContextInfoChange();
        plugin.reset();
    }
    // Let the message thread run whatever is still queued.
    auto plugin = make_plugin (presonus_options());
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (processor_track (*controller_interface<Solvane::IHost_Context> (*plugin)).index, -1);
}

} // namespace
} // namespace host_test

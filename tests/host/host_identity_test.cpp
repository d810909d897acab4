// What a DAW's scanner and loader see: factory, classes, connection, buses.
#include "tests/support/host_test_support.h"

#include <pluginterfaces/vst/ivstunits.h>

namespace host_test
{
namespace
{

// Checks what a host reads and does around playing: class identity, the link between component and
// controller, reloading, bus layouts and the program list. The tests query the plug-in through its
// VST3 interfaces or the loader's wrappers of them and compare the answers with fixed
// expectations. The connection and layout tests go further, carrying an edit through a saved state
// into a second instance and processing a block in whatever layout the plug-in reports.
TEST (HostFactory, ClassesCarryThePluginIdentity)
{
    auto module = shared_module();
    ASSERT_NE (module, nullptr);

    EXPECT_EQ (module->factory_info().vendor, "Tarkel Sound");

    const auto classes = module->classes();
    // The loop below indexes 0 and 1, so the count is asserted first. It also fixes the order:
    // component, then controller.
    ASSERT_EQ (classes.size(), 2u);

    // The component and its controller both carry the identity; a scanner
    // shows whichever it reads.
    for (const auto& [category, index] : { std::pair { std::string (kVstAudioEffectClass), 0 },
                                           std::pair { std::string (kVstComponentControllerClass), 1 } })
    {
        SCOPED_TRACE (category);
        const auto& c = classes[(size_t) index];
        EXPECT_EQ (c.category, category);
        EXPECT_EQ (c.name, "Sol Vane");
        // Vendor, version and sub-categories belong to the second version of the class info;
        // without it the checks below would have nothing to compare.
        ASSERT_TRUE (c.has_info2);
        EXPECT_EQ (c.vendor, "Tarkel Sound");
        EXPECT_EQ (c.version, "1.0.1");
        EXPECT_EQ (c.sub_categories, "Fx|Distortion|Dynamics|EQ");
    }

    // The component names the controller class the factory lists.
    auto plugin = make_plugin();
    ASSERT_NE (plugin, nullptr);
    Steinberg::TUID controller_cid {};
    ASSERT_EQ (plugin->component()->getControllerClassId (controller_cid), Steinberg::kResultOk);
    // A class id is 16 bytes, printed as 32 hex digits plus the terminator.
    char text[33] {};
    Steinberg::FUID::fromTUID (controller_cid).toString (text);
    EXPECT_EQ (std::string (text), classes[1].cid);
    EXPECT_NE (classes[0].cid, classes[1].cid);
}

// A controller edit must reach the processor whether the host connects the two
// sides directly or, like most DAWs, through proxies that only pass messages.
TEST (HostConnection, ControllerEditsReachTheProcessorEitherWay)
{
    for (const bool proxies : { true, false })
    {
        SCOPED_TRACE (proxies ? "through proxies" : "direct");
        Loaded_Plugin::Options options;
        options.connect_through_proxies = proxies;
        auto plugin = make_plugin (options);
        ASSERT_NE (plugin, nullptr);
        if (proxies)
        {
            EXPECT_GE (plugin->messages_between_sides(), 1);
        }

        const auto input = param (*plugin, "input");
        // Taken before the edit, so that the comparison further down shows the edit arrived in the
        // saved state.
        const auto before = plugin->get_state();
        // Turns the typed text into the normalized value that the controller takes.
        const auto target = *plugin->text_value (input.id, "-6");
        ASSERT_EQ (plugin->set_controller_value (input.id, target), Steinberg::kResultOk);

        // The saved component state must now differ, and a fresh instance
        // loaded with it shows the edit in its controller.
        const auto after = plugin->get_state();
        EXPECT_NE (after, before);

        // A second instance has never seen the edit, so its display can show -6.0 dB only by way
        // of the state.
        auto other = make_plugin (options);
        ASSERT_NE (other, nullptr);
        ASSERT_EQ (other->set_state (after), Steinberg::kResultOk);
        EXPECT_EQ (other->value_text (input.id, other->normalized_value (input.id)), "-6.0 dB");
    }
}

TEST (HostModule, UnloadsAndLoadsAgain)
{
    // Module and plug-in are locals of the loop body, and the plug-in, declared later, is
    // destroyed first. The second round therefore starts after the first has let go of both.
    for (int round = 0; round < 2; ++round)
    {
        std::string error;
        auto module = Vst3_Module::load (SOLVANE_VST3_BUNDLE, &error);
        ASSERT_NE (module, nullptr) << error;
        auto plugin = Loaded_Plugin::create (module, &error);
        ASSERT_NE (plugin, nullptr) << error;
        EXPECT_TRUE (plugin->prepare (44100.0, 256, &error)) << error;
        // The count is exact: adding or removing a parameter means changing this number.
        EXPECT_EQ (plugin->parameters().size(), 177u);
    }
}

//==============================================================================
TEST (HostBuses, ListsInputOutputAndSidechain)
{
    auto plugin = make_plugin();
    ASSERT_NE (plugin, nullptr);

    struct Expected
    {
        Vst::BusDirection direction;
        int index;
        const char* name;
        Vst::BusType type;
    };
    const Expected expected[] = {
        { Vst::kInput, 0, "Input", Vst::kMain },
        { Vst::kInput, 1, "Sidechain", Vst::kAux },
        { Vst::kOutput, 0, "Output", Vst::kMain },
    };

    const auto buses = plugin->buses();
    ASSERT_EQ (buses.size(), std::size (expected));   // no event buses either
    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.name);
        // Buses are found by direction and index, so the order of the list does not matter. With
        // the size already matched, finding each expected bus leaves no room for an extra one.
        const auto it = std::find_if (buses.begin(), buses.end(), [&] (const Bus_Info& b) {
            return b.direction == e.direction && b.index == e.index;
        });
        ASSERT_NE (it, buses.end());
        EXPECT_EQ (it->media_type, Vst::kAudio);
        EXPECT_EQ (it->name, e.name);
        EXPECT_EQ (it->bus_type, e.type);
        EXPECT_EQ (it->channel_count, 2);
        // This holds for the side-chain too, although it is an auxiliary bus.
        EXPECT_NE (it->flags & Vst::BusInfo::kDefaultActive, 0u);
        EXPECT_EQ (it->arrangement_result, Steinberg::kResultOk);
        EXPECT_EQ (it->arrangement, Vst::SpeakerArr::kStereo);
    }
}

TEST (HostBuses, AcceptsMatchingMainLayoutsWithAnySidechain)
{
    namespace S = Vst::SpeakerArr;
    struct Row
    {
        Vst::SpeakerArrangement in, sidechain, out;
        bool accepted;
    };
    // The rule the rows spell out: main input and output must match and be mono or stereo, while
    // the side-chain may differ from them. So 5.1 passes as a side-chain but is refused as the
    // main layout.
    const Row rows[] = {
        { S::kStereo, S::kStereo, S::kStereo, true },
        { S::kMono, S::kStereo, S::kMono, true },
        { S::kStereo, S::kMono, S::kStereo, true },
        { S::kMono, S::kMono, S::kMono, true },
        { S::kStereo, S::k51, S::kStereo, true },
        { S::kMono, S::k51, S::kMono, true },
        { S::kMono, S::kStereo, S::kStereo, false },
        { S::kStereo, S::kStereo, S::kMono, false },
        { S::k51, S::kStereo, S::k51, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (speaker_arrangement_name (row.in) + " in, " + speaker_arrangement_name (row.sidechain)
                      + " side-chain, " + speaker_arrangement_name (row.out) + " out");
        // A new instance for each row keeps the layout of one row from influencing the next.
        auto plugin = make_plugin();
        ASSERT_NE (plugin, nullptr);

        const auto result = plugin->set_bus_arrangements ({ row.in, row.sidechain }, { row.out });
        // Read back after the request, because a refused one may leave a layout other than the one
        // asked for.
        const auto in = plugin->bus_arrangement (Vst::kInput, 0);
        const auto out = plugin->bus_arrangement (Vst::kOutput, 0);
        if (row.accepted)
        {
            EXPECT_EQ (result, Steinberg::kResultTrue);
            EXPECT_EQ (in, row.in);
            EXPECT_EQ (plugin->bus_arrangement (Vst::kInput, 1), row.sidechain);
            EXPECT_EQ (out, row.out);
        }
        else
        {
            EXPECT_NE (result, Steinberg::kResultTrue);
        }
        // Whatever the answer, the plug-in is left in a layout it supports.
        EXPECT_EQ (in, out);
        EXPECT_TRUE (out == S::kMono || out == S::kStereo);

        // and it processes with the layout it reports.
        std::string error;
        ASSERT_TRUE (plugin->prepare (48000.0, 64, &error)) << error;
        // The signal follows the reported layout and not the requested one: a refused mono to
        // stereo request is still processed, with as many channels as the plug-in settled on. The
        // block of 64 samples equals the prepared maximum.
        const auto channels = speaker_count (out);
        const auto signal = test_signal (channels, 64, 48000.0);
        Audio output;
        ASSERT_TRUE (plugin->process (signal, nullptr, {}, {}, output, nullptr, &error)) << error;
        EXPECT_EQ (output.num_channels(), channels);
    }
}

// Validators and hosts refuse a program list whose program has no name.
TEST (HostIdentity, TheOneProgramHasAName)
{
    auto plugin = make_plugin();
    ASSERT_NE (plugin, nullptr);
    // The pointer queries the controller for the interface and stays null if it is not
    // implemented, which the next line tests before any use.
    Steinberg::FUnknownPtr<Vst::IUnitInfo> units (plugin->controller());
    ASSERT_TRUE (units) << "the controller lists its units and programs";
    ASSERT_EQ (units->getProgramListCount(), 1);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultTrue);
    EXPECT_EQ (list.programCount, 1);
    Vst::String128 name {};
    // Programs are looked up by the id from the list info, not by the list's index, and the name
    // comes back as UTF-16.
    ASSERT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultTrue);
    EXPECT_EQ (to_utf8 (name), "Default");
}

} // namespace
} // namespace host_test

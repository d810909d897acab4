// The track colour as the processor holds it after a PreSonus-style host
// answers "color", for a host that says it is Ardour and for one that does
// not: each host's byte order, through the plug-in's VST3 interfaces.
#include "tests/support/host_test_support.h"

namespace host_test
{
namespace
{
using Steinberg::kResultOk;

// Each row loads a fresh plug-in under its own host name, announces a context change through the
// controller, then reads the track snapshot back, so no colour can carry over from the row before.
TEST (HostTrackColour, ArdourAndOtherHostsEachGetTheirOwnOrder)
{
    const struct
    {
        const char* what;
        std::u16string host;
        // The Ardour rows read value as RRGGBBAA, so 0x343477ff becomes 0xff343477. The others
        // read it as AABBGGRR, so 0x80112233 keeps alpha 80 and swaps red and blue to give
        // 0x80332211.
        uint32 value;
        // A row without "color" here still sets a value, yet expects 0: an unanswered colour must
        // not leak through.
        std::set<std::string> answered;
        uint32 argb;
    } rows[] = {
        { "Ardour navy", u"Ardour", 0x343477ffu, { "name", "color" }, 0xff343477u },
        { "Ardour olive", u"Ardour", 0x808000ffu, { "name", "color" }, 0xff808000u },
        { "Ardour green", u"Ardour", 0x00c000ffu, { "name", "color" }, 0xff00c000u },
        { "Ardour without colour", u"Ardour", 0x00000000u, { "name", "color" }, 0x00000000u },
        { "Ardour answering no colour", u"Ardour", 0x343477ffu, { "name" }, 0x00000000u },
        { "other host", u"Sol Vane Console Host", 0x80112233u, { "name", "color" }, 0x80332211u },
        { "other host, navy", u"Studio One", 0xff773434u, { "name", "color" }, 0xff343477u },
        { "other host answering no colour", u"Studio One", 0xff773434u, { "name" }, 0x00000000u },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Loaded_Plugin::Options options;
        options.host_name = row.host;
        Fake_Track track;
        track.name = "Bass";
        // Values above 0x7fffffff turn negative in the signed field, but the bit pattern is kept.
        track.colour = (int32) row.value;
        track.answered = row.answered;
        options.presonus_track = track;
        auto plugin = make_plugin (options);
        ASSERT_NE (plugin, nullptr);
        Steinberg::IPtr<Solvane::IHost_Context> context = Steinberg::FUnknownPtr<Solvane::IHost_Context> (plugin->controller());
        Steinberg::IPtr<Presonus::IContextInfoHandler> handler = Steinberg::FUnknownPtr<Presonus::IContextInfoHandler> (plugin->controller());
        ASSERT_NE (context, nullptr);
        ASSERT_NE (handler, nullptr);

        handler->notifyContextInfoChange();
        Solvane::Track_Snapshot s {};
        ASSERT_EQ (context->get_track (s), kResultOk);
        // The name is checked in every row, so a colour of 0 means a track without colour and not
        // an empty snapshot.
        EXPECT_EQ (to_utf8 (s.name), "Bass");
        EXPECT_EQ (s.colour, row.argb) << std::hex << s.colour;
    }
}

// The console tool stands in for Ardour by name.
TEST (HostTrackColour, ConsoleToolTellsTheHostName)
{
    std::string output;
    ASSERT_EQ (run_sv_host ("--host-name Ardour presonus --name Keys --color 0x00c000ff --answer name,color", output), 0) << output;
    EXPECT_NE (output.find ("colour 0xff00c000 (ARGB)"), std::string::npos) << output;
    // Red and blue are both 0 here, so this run checks where alpha sits, not the swap; read in
    // Ardour's order it would give 0x00ff00c0.
    ASSERT_EQ (run_sv_host ("presonus --name Keys --color 0xff00c000 --answer name,color", output), 0) << output;
    EXPECT_NE (output.find ("colour 0xff00c000 (ARGB)"), std::string::npos) << output;
}
} // namespace
} // namespace host_test

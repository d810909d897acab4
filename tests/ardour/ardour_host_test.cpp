// The plug-in in Ardour 7, the DAW Linux users mix in: scanned, inserted on a
// stereo track, saved and reloaded, and run on the Dummy engine, all through
// Ardour's headless tools. What Ardour sees is compared with what the plug-in
// itself reports through our console host.
#include "ardour_test_support.h"
#include "tests/support/plugin_test_support.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <map>

namespace ardour_test
{
namespace
{
// Index -> normalised value, from records {kind, index, value}.
std::map<int, double> values_of (const std::vector<Record>& rows)
{
    std::map<int, double> values;
    for (const auto& r : rows)
        if (r.size() == 3)
            values[std::stoi (r[1])] = to_double (r[2]);
    return values;
}

// The gain-reduction meters are the plug-in's read-only outputs.
bool writable (const Param_Info& p)
{
    return (p.flags & Vst::ParameterInfo::kIsReadOnly) == 0;
}

const Param_Info* host_bypass_parameter()
{
    for (const auto& p : our_view().parameters)
        if ((p.flags & Vst::ParameterInfo::kIsBypass) != 0)
            return &p;
    return nullptr;
}
} // namespace

TEST_F (Ardour_Test, ScanFindsTheBundleAndListsItAsAVst3Effect)
{
    const auto& ours = our_view();
    ASSERT_FALSE (ours.name.empty());

    // The scanner's cache entry: what every later Ardour run knows of the bundle.
    std::vector<fs::path> caches;
    for (const auto& entry : fs::recursive_directory_iterator (home / ".cache/ardour7"))
        if (entry.path().extension() == ".v3i")
            caches.push_back (entry.path());
    ASSERT_EQ (caches.size(), 1u) << scan.describe();
    const auto cache = juce::parseXML (juce::File (caches.front().string()));
    ASSERT_NE (cache, nullptr) << caches.front();
    EXPECT_EQ (cache->getStringAttribute ("bundle").toStdString(), bundle.string());
    const auto* info = cache->getChildByName ("VST3Info");
    ASSERT_NE (info, nullptr) << cache->toString();

    const std::pair<const char*, std::string> expected[] = {
        { "name", ours.name },
        { "vendor", ours.vendor },
        { "category", ours.category },
        { "n_inputs", std::to_string (ours.main_inputs) },
        { "n_aux_inputs", std::to_string (ours.aux_inputs) },
        { "n_outputs", std::to_string (ours.main_outputs) },
        { "n_aux_outputs", std::to_string (ours.aux_outputs) },
        { "n_midi_inputs", "0" },
        { "n_midi_outputs", "0" },
    };
    for (const auto& [attribute, value] : expected)
        EXPECT_EQ (info->getStringAttribute (attribute).toStdString(), value) << attribute;
    EXPECT_EQ (ours.main_inputs, 2);
    EXPECT_EQ (ours.aux_inputs, 2);
    EXPECT_EQ (ours.main_outputs, 2);

    // Ardour's own plug-in list, from inside a session.
    const auto run = run_lua ("list_plugins.lua", { (folder / "session").string() });
    const auto listed = records (run.output, "plugin");
    ASSERT_EQ (listed.size(), 1u) << run.describe();
    const auto& p = listed.front();
    ASSERT_EQ (p.size(), 9u);
    const auto so = bundle / fs::relative (host_test::shared_module()->binary_path(), SOLVANE_VST3_BUNDLE);
    EXPECT_EQ (p[1], ours.name);
    EXPECT_EQ (p[2], ours.vendor);
    EXPECT_EQ (p[3], ours.category);
    EXPECT_EQ (p[4], info->getStringAttribute ("uid").toStdString());
    EXPECT_EQ (p[5], so.string());
    EXPECT_EQ (p[6], std::to_string (ours.main_inputs + ours.aux_inputs)) << "audio inputs, side-chain included";
    EXPECT_EQ (p[7], std::to_string (ours.main_outputs));
    EXPECT_EQ (p[8], "false") << "listed as an instrument";
    EXPECT_EQ (p[3].rfind ("Fx", 0), 0u) << "not an effect category: " << p[3];
}

TEST_F (Ardour_Test, ParametersAndLatencyAsTheInsertShowsThem)
{
    const auto& ours = our_view().parameters;
    ASSERT_FALSE (ours.empty());
    const auto latency = our_latency ({ { "oversampling enabled", "1" } });
    ASSERT_GT (latency, 0u);
    const auto oversampling = our_parameter ("oversampling enabled");

    const auto run = run_lua ("parameters.lua", { (folder / "session").string(), std::to_string (oversampling.index),
                                                  std::to_string (latency) });

    const auto count = records (run.output, "count");
    ASSERT_EQ (count.size(), 1u) << run.describe();
    EXPECT_EQ (count.front()[1], std::to_string (ours.size()));

    // Ardour shows VST3 parameters normalised: 0 to 1, the plug-in's default,
    // toggles for two-step ones and the plug-in's step for stepped ones.
    const auto parameters = records (run.output, "parameter");
    ASSERT_EQ (parameters.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i)
    {
        const auto& a = parameters[i];
        const auto& p = ours[i];
        SCOPED_TRACE ("#" + std::to_string (i) + " " + p.title);
        ASSERT_EQ (a.size(), 10u);
        EXPECT_EQ (a[1], std::to_string (i));
        EXPECT_EQ (a[2], p.title);
        EXPECT_EQ (a[3], writable (p) ? "true" : "false") << "input (writable)";
        EXPECT_EQ (to_double (a[4]), 0.0) << "lower";
        EXPECT_EQ (to_double (a[5]), 1.0) << "upper";
        EXPECT_NEAR (to_double (a[6]), p.default_normalized, 1e-6) << "default";
        EXPECT_EQ (a[7], p.step_count == 1 ? "true" : "false") << "toggle";
        if (p.step_count > 1)
        {
            EXPECT_NEAR (to_double (a[8]), 1.0 / p.step_count, 1e-6) << "step";
        }
        if (writable (p))
        {
            EXPECT_NEAR (to_double (a[9]), p.default_normalized, 1e-6) << "value of a fresh insert";
        }
    }

    const std::pair<const char*, uint32> steps[] = { { "off", 0 }, { "on", latency }, { "off again", 0 } };
    const auto latencies = records (run.output, "latency");
    ASSERT_EQ (latencies.size(), std::size (steps)) << run.describe();
    for (size_t i = 0; i < std::size (steps); ++i)
    {
        SCOPED_TRACE (std::string ("oversampling ") + steps[i].first);
        ASSERT_EQ (latencies[i].size(), 4u);
        EXPECT_EQ (latencies[i][1], steps[i].first);
        EXPECT_EQ (latencies[i][2], std::to_string (steps[i].second)) << "insert";
        EXPECT_EQ (latencies[i][3], std::to_string (steps[i].second)) << "route";
    }
}

TEST_F (Ardour_Test, SettingsSurviveSaveCloseAndReload)
{
    const auto& ours = our_view().parameters;
    ASSERT_FALSE (ours.empty());
    const std::pair<const char*, const char*> settings[] = {
        { "input", "6" },
        { "master out", "-12" },
        { "oversampling enabled", "1" },
        { "eqtop3enabled", "1" },
        { "eqtop3gain", "4.5" },
        { "eqtop3freq", "2500" },
        { "compthreshold", "-20" },
        { "gateenabled", "1" },
    };
    const auto latency = our_latency ({ { "oversampling enabled", "1" } });
    ASSERT_GT (latency, 0u);

    std::map<int, double> expected;
    for (const auto& p : ours)
        expected[p.index] = p.default_normalized;
    std::vector<std::string> arguments { (folder / "session").string(), "create", std::to_string (latency) };
    for (const auto& [id, text] : settings)
    {
        const auto p = our_parameter (id);
        const auto v = our_value (id, text);
        ASSERT_GT (std::abs (v - p.default_normalized), 1e-3) << id << " " << text << " is its default";
        expected[p.index] = v;
        arguments.push_back (std::to_string (p.index) + "=" + number (v));
    }

    const auto created = run_lua ("session.lua", arguments);
    const auto reopened = run_lua ("session.lua", { (folder / "session").string(), "load", std::to_string (latency) });

    // As set, after close and load in the same Ardour, and in a fresh Ardour.
    const std::pair<const char*, const std::string*> phases[] = {
        { "set", &created.output }, { "reloaded", &created.output }, { "reopened", &reopened.output },
    };
    std::map<int, double> last;
    for (const auto& [phase, output] : phases)
    {
        SCOPED_TRACE (phase);
        const auto values = values_of (records (*output, phase));
        ASSERT_EQ (values.size(), ours.size());
        for (const auto& p : ours)
        {
            if (writable (p))
            {
                EXPECT_NEAR (values.at (p.index), expected.at (p.index), 1e-6) << "#" << p.index << " " << p.title;
            }
        }
        const auto latencies = records (*output, std::string (phase) + " latency");
        ASSERT_EQ (latencies.size(), 1u);
        ASSERT_EQ (latencies.front().size(), 3u);
        EXPECT_EQ (latencies.front()[1], std::to_string (latency)) << "insert";
        EXPECT_EQ (latencies.front()[2], std::to_string (latency)) << "route";
        last = values;
    }

    // The plug-in's own state as Ardour saved it, read back by the plug-in.
    const auto session_file = folder / "session" / "reload.ardour";
    const auto xml = juce::parseXML (juce::File (session_file.string()));
    ASSERT_NE (xml, nullptr) << session_file;
    const auto* routes = xml->getChildByName ("Routes");
    ASSERT_NE (routes, nullptr) << session_file;
    const juce::XmlElement* chunk = nullptr;
    for (auto* route : routes->getChildIterator())
        for (auto* processor : route->getChildWithTagNameIterator ("Processor"))
            if (processor->getStringAttribute ("type") == "vst3" && processor->getStringAttribute ("name") == "Sol Vane")
                if (auto* vst3 = processor->getChildByName ("vst3"))
                    chunk = vst3->getChildByName ("chunk");
    ASSERT_NE (chunk, nullptr) << "no VST3 chunk for the insert in " << session_file;
    std::string error;
    const auto state = component_state_from_chunk (chunk->getAllSubText().toStdString(), &error);
    ASSERT_TRUE (state) << error;

    auto plugin = host_test::make_plugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->set_state (*state), Steinberg::kResultOk);
    for (const auto& p : ours)
    {
        if (writable (p))
        {
            EXPECT_NEAR (plugin->normalized_value (p.id), last.at (p.index), 1e-6) << "in the saved state: #" << p.index << " " << p.title;
        }
    }
    ASSERT_TRUE (plugin->prepare (48000.0, 256, &error)) << error;
    EXPECT_EQ (plugin->latency(), latency) << "latency of the saved state";
}

TEST_F (Ardour_Test, MasterOutAndBypassOnTheDummyEngine)
{
    const auto master = our_parameter ("master out");
    const auto* bypass = host_bypass_parameter();
    ASSERT_NE (bypass, nullptr) << "the plug-in has no host bypass parameter";

    const auto run = run_lua ("levels.lua", { (folder / "session").string(), std::to_string (master.index),
                                              number (our_value ("master out", "-12")), std::to_string (bypass->index) });

    std::map<std::string, std::pair<double, double>> level;
    for (const auto& r : records (run.output, "level"))
        if (r.size() == 4)
            level[r[1]] = { to_double (r[2]), to_double (r[3]) };
    for (const auto* kind : { "input", "defaults", "master out", "bypassed", "enabled again" })
        ASSERT_EQ (level.count (kind), 1u) << kind << "; " << run.describe();

    // dB, per channel, as Ardour's peak meter on the track reads them.
    struct Row
    {
        const char* what;
        const char* measured;
        const char* reference;
        double difference;
    };
    const Row rows[] = {
        { "the strip at its defaults passes the sine at its level", "defaults", "input", 0.0 },
        { "master out -12 dB lowers the level by 12 dB", "master out", "defaults", -12.0 },
        { "bypassed in Ardour, the plug-in leaves the level as it came in", "bypassed", "input", 0.0 },
        { "enabled again, master out applies again", "enabled again", "master out", 0.0 },
    };
    const auto input = level.at ("input");
    ASSERT_GT (input.first, -40.0) << "no signal on the track's input";
    ASSERT_GT (input.second, -40.0) << "no signal on the track's input";
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto m = level.at (row.measured);
        const auto r = level.at (row.reference);
        EXPECT_NEAR (m.first - r.first, row.difference, 0.1) << "left: " << m.first << " against " << r.first;
        EXPECT_NEAR (m.second - r.second, row.difference, 0.1) << "right: " << m.second << " against " << r.second;
    }

    // Ardour bypasses a VST3 through its bypass parameter and keeps it running,
    // so the level above is the plug-in's own bypass path.
    const auto state = records (run.output, "bypass");
    ASSERT_EQ (state.size(), 1u);
    ASSERT_EQ (state.front().size(), 4u);
    EXPECT_EQ (state.front()[1], "false") << "enabled";
    EXPECT_EQ (state.front()[2], "true") << "active";
    EXPECT_EQ (to_double (state.front()[3]), 1.0) << "the plug-in's bypass parameter";
}

// Ardour bypasses through the plug-in's bypass parameter and keeps counting
// the latency the plug-in reported, so the bypassed audio must come out as
// late as the processed audio.
TEST_F (Ardour_Test, BypassedInsertKeepsTheLatencyItReports)
{
    const auto oversampling = our_parameter ("oversampling enabled");
    const auto run = run_lua ("bypass_alignment.lua", { (folder / "session").string(), std::to_string (oversampling.index) });

    // The master's peak. Ardour does not delay live input to match the
    // strip, so the strip's impulse lands on the direct one (+6 dB) only when
    // the strip delays it by nothing; active, it delays by its latency. Apart,
    // the peak moves by a few tenths of a dB with where the oversampler's
    // ringing meets the direct impulse.
    std::map<std::string, std::pair<double, std::string>> level;
    for (const auto& r : records (run.output, "level"))
        if (r.size() == 4)
            level[r[1]] = { to_double (r[2]), r[3] };
    ASSERT_EQ (level.size(), 2u) << run.describe();
    EXPECT_EQ (level.at ("bypassed").second, level.at ("active").second) << "latency Ardour counts";
    EXPECT_NEAR (level.at ("bypassed").first, level.at ("active").first, 1.0)
        << "the bypassed insert's delay differs from the active one's";
}

} // namespace ardour_test

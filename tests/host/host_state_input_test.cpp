// States from outside as a DAW hands them over (VST3 setState): markup that
// would take the host down, values that are not numbers or lie outside their
// range, and values between steps.
#include "tests/support/host_test_support.h"
#include "tests/host/state_saved_before_normalised_values.h"

#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <regex>

namespace host_test
{
namespace
{
// The XML text of a component state (JUCE's wrapper appends data of its own).
std::string text_of (const std::vector<uint8_t>& state)
{
    if (state.size() < 9)
        return {};
    const size_t n = (size_t) state[4] | (size_t) state[5] << 8 | (size_t) state[6] << 16 | (size_t) state[7] << 24;
    return std::string (state.begin() + 8, state.begin() + 8 + (std::ptrdiff_t) std::min (n, state.size() - 8));
}

std::vector<uint8_t> wrap (const std::string& xml)
{
    std::vector<uint8_t> out { 'V', 'C', '2', '!' };
    const auto n = (uint32_t) xml.size();
    for (int i = 0; i < 4; ++i)
        out.push_back ((uint8_t) (n >> (8 * i)));
    out.insert (out.end(), xml.begin(), xml.end());
    out.push_back (0);
    return out;
}

// The state's text with one parameter's entry saying `value`, as a hand-made
// or foreign state would, without a normalised value beside it.
std::string with_value (const std::string& text, const std::string& id, const std::string& value)
{
    const std::regex entry ("<PARAM id=\"" + id + "\"[^>]*/>");
    EXPECT_TRUE (std::regex_search (text, entry)) << id;
    return std::regex_replace (text, entry, "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>");
}

// Every entry's attributes of a state's text, by parameter ID.
std::map<std::string, std::map<std::string, std::string>> entries (const std::string& text)
{
    std::map<std::string, std::map<std::string, std::string>> out;
    const std::regex entry ("<PARAM ([^>]*)/>"), attribute ("([a-z_]+)=\"([^\"]*)\"");
    for (std::sregex_iterator e (text.begin(), text.end(), entry), end; e != end; ++e)
    {
        const auto body = (*e)[1].str();
        std::map<std::string, std::string> attributes;
        for (std::sregex_iterator a (body.begin(), body.end(), attribute); a != end; ++a)
            attributes[(*a)[1].str()] = (*a)[2].str();
        out[attributes["id"]] = attributes;
    }
    return out;
}

void write_file (const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out (path, std::ios::binary);
    out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
}

std::vector<uint8_t> read_bytes (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return std::vector<uint8_t> ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
}

std::string repeat (const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// A parameter the plug-in's state holds: not a meter, nor JUCE's own host
// bypass, which its wrapper keeps outside the state.
bool is_setting (const Param_Info& p) { return (p.flags & (Vst::ParameterInfo::kIsReadOnly | Vst::ParameterInfo::kIsBypass)) == 0; }

// A sine at -40 dBFS, the level of the report's gate case.
Audio quiet_sine (int64_t length)
{
    auto audio = Audio::silence (2, length, 48000.0);
    for (auto& channel : audio.channels)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = 0.01f * (float) std::sin (2.0 * M_PI * 1000.0 * (double) i / 48000.0);
    return audio;
}

// The last quarter second of a second of the sine, once glides and
// envelopes have settled.
std::vector<float> settled (Loaded_Plugin& plugin)
{
    std::string error;
    Audio out;
    const auto in = quiet_sine (48000);
    EXPECT_TRUE (plugin.process (in, nullptr, {}, {}, out, nullptr, &error)) << error;
    return out.channels.empty() ? std::vector<float>() : std::vector<float> (out.channels[0].end() - 12000, out.channels[0].end());
}

double rms_db (const std::vector<float>& v)
{
    double sum = 0.0;
    for (float x : v)
        sum += (double) x * x;
    return 10.0 * std::log10 (sum / (double) std::max<size_t> (1, v.size()) + 1e-30);
}
} // namespace

// The two blobs of the report and their kin through the console tool's
// setState: the host lives, and the instance keeps its state.
TEST (HostStateInput, StatesThatWouldOverflowTheParserLeaveTheHostAndTheInstanceAsTheyWere)
{
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    struct Row
    {
        const char* name;
        std::string text;
    };
    std::string laughs = "<!DOCTYPE PARAMETERS [<!ENTITY a0 \"ha\">";
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY a" + std::to_string (i) + " \"" + repeat ("&a" + std::to_string (i - 1) + ";", 10) + "\">";
    laughs += "]> ";
    const Row rows[] = {
        { "recursive entity", declaration + "<!DOCTYPE PARAMETERS [<!ENTITY a \"x&a;\">]> <PARAMETERS module0=\"&a;\"/>" },
        { "50,000 nested elements", declaration + "<PARAMETERS>" + repeat ("<a>", 50000) + repeat ("</a>", 50000) + "</PARAMETERS>" },
        { "10,000 nested elements", declaration + "<PARAMETERS>" + repeat ("<a>", 10000) + repeat ("</a>", 10000) + "</PARAMETERS>" },
        { "nested entities", declaration + laughs + "<PARAMETERS module0=\"&a9;\"/>" },
        { "parameter entity", declaration + "<!DOCTYPE PARAMETERS [<!ENTITY % p \"<!ENTITY e 'x'>\"> %p;]> <PARAMETERS module0=\"&e;\"/>" },
        { "external entity", declaration + "<!DOCTYPE PARAMETERS [<!ENTITY e SYSTEM \"/etc/hostname\">]> <PARAMETERS module0=\"&e;\"/>" },
    };
    EXPECT_EQ (wrap (rows[0].text).size(), 118u);

    std::string output;
    const std::string dir = SOLVANE_HOST_TEST_OUTPUT_DIR;
    ASSERT_EQ (run_sv_host ("state-get --out '" + dir + "/state_input_default.bin'", output), 0) << output;
    const auto defaults = read_bytes (dir + "/state_input_default.bin");
    ASSERT_GT (defaults.size(), 9u);

    auto plugin = make_plugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->set_controller_value (param (*plugin, "master out").id, 0.3), Steinberg::kResultOk);
    const auto before = plugin->get_state();
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto file = dir + "/state_input_hostile.bin";
        write_file (file, wrap (row.text));
        EXPECT_EQ (run_sv_host ("state-set --in '" + file + "' --out '" + file + ".back'", output), 0) << output;
        EXPECT_EQ (read_bytes (file + ".back"), defaults);

        plugin->set_state (wrap (row.text));
        EXPECT_EQ (plugin->get_state(), before);
        EXPECT_NEAR (plugin->normalized_value (param (*plugin, "master out").id), 0.3, 1e-6);
    }
}

// A value that is not a number keeps the parameter's current setting; one
// outside the range is brought to the nearer end. What the host reads, what
// the audio does and what a new save holds all follow the setting kept,
// exactly as a state holding that setting would have them.
TEST (HostStateInput, ValuesThatAreNotNumbersOrOutOfRangeGiveWhatTheHostShows)
{
    struct Row
    {
        const char* id;
        const char* current;
        const char* value;
        const char* expected;
    };
    const Row rows[] = {
        { "gateenabled", "0", "nan", "0" },
        { "gateenabled", "1", "nan", "1" },
        { "gateenabled", "0", "inf", "0" },
        { "gateenabled", "1", "-inf", "1" },
        { "gateenabled", "0", "5", "1" },
        { "gateenabled", "1", "-3", "0" },
        { "distortion enabled", "0", "nan", "0" },
        { "distortion enabled", "1", "1e39", "1" },
        { "oversampling enabled", "0", "nan", "0" },
        { "oversampling enabled", "1", "-inf", "1" },
        { "oversampling enabled", "0", "2", "1" },
        { "eqtop1shape", "2", "nan", "2" },
        { "eqtop1shape", "2", "99", "6" },
        { "distortion type", "1", "inf", "1" },
        { "distortion type", "1", "-4", "0" },
        { "eqtop2stereo mode", "3", "-inf", "3" },
        { "eqtop2stereo mode", "3", "7", "4" },
        { "input", "-6", "nan", "-6" },
        { "input", "-6", "100", "24" },
        { "input", "-6", "-1e30", "-24" },
        { "eqtop3freq", "500", "inf", "500" },
        { "eqtop3freq", "500", "0", "20" },
        { "eqtop3freq", "500", "1e9", "20000" },
        { "gatethreshold", "-30", "nan", "-30" },
        { "master out", "-3", "-inf", "-3" },
    };

    std::string base;
    {
        auto fresh = make_plugin();
        ASSERT_NE (fresh, nullptr);
        // The gate acts on the -40 dBFS sine when it is on.
        base = with_value (text_of (fresh->get_state()), "gatethreshold", "-20");
    }

    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::string (row.id) + " at " + row.current + ", restored with " + row.value);
        auto plugin = make_plugin(), reference = make_plugin();
        ASSERT_TRUE (plugin != nullptr && reference != nullptr);
        ASSERT_EQ (plugin->set_state (wrap (with_value (base, row.id, row.current))), Steinberg::kResultOk);
        plugin->handler().clear();
        ASSERT_EQ (plugin->set_state (wrap (with_value (base, row.id, row.value))), Steinberg::kResultOk);
        ASSERT_EQ (reference->set_state (wrap (with_value (base, row.id, row.expected))), Steinberg::kResultOk);

        // What the host reads and is told.
        const auto id = param (*plugin, row.id).id;
        for (const auto& p : plugin->parameters())
        {
            const double v = plugin->normalized_value (p.id);
            EXPECT_TRUE (std::isfinite (v)) << p.title;
            if (is_setting (p))
            {
                EXPECT_NEAR (v, reference->normalized_value (p.id), 1e-6) << p.title;
            }
        }
        EXPECT_EQ (plugin->value_text (id, plugin->normalized_value (id)), reference->value_text (id, reference->normalized_value (id)));
        for (const auto& e : plugin->handler().events())
            EXPECT_TRUE (std::isfinite (e.value)) << "handler call of kind " << (int) e.kind;

        // What a new save holds.
        const auto saved = text_of (plugin->get_state());
        for (const auto* word : { "nan", "inf" })
            EXPECT_EQ (saved.find (word), std::string::npos) << word;
        const auto entry = entries (saved)[row.id];
        const double expected = std::stod (row.expected);
        EXPECT_NEAR (std::stod (entry.at ("value")), expected, 1e-6 * (1.0 + std::abs (expected)));

        // What the audio does.
        std::string error;
        ASSERT_TRUE (plugin->prepare (48000.0, 512, &error)) << error;
        ASSERT_TRUE (reference->prepare (48000.0, 512, &error)) << error;
        EXPECT_EQ (plugin->latency(), reference->latency());
        const auto a = settled (*plugin), b = settled (*reference);
        ASSERT_FALSE (a.empty());
        EXPECT_LE (max_abs_difference (a, b), 1e-4f);
        if (std::string (row.id) == "gateenabled")
        {
            const double gain = rms_db (a) - rms_db (std::vector<float> (12000, 0.01f / std::sqrt (2.0f)));
            if (std::string (row.expected) == "1")
            {
                EXPECT_LT (gain, -40.0) << "the gate closes below its threshold";
            }
            else
            {
                EXPECT_GT (gain, -1.0) << "the gate is off, as the host shows";
            }
        }
        if (std::string (row.id) == "oversampling enabled")
        {
            EXPECT_EQ (plugin->latency() == 0, std::string (row.expected) == "0");
        }
    }
}

// pluginval's state check: every parameter left at a random normalised
// value, on/off ones between their steps; a save, other values, a restore:
// the host reads back, for every parameter, the normalised value the
// plug-in's parameter held at the save (the save records it). For on/off and
// whole-number parameters that is the host's own value, between steps too;
// choices and continuous values with a grain hold only their nearest step of
// what the host sent, as they always did.
TEST (HostStateInput, ARestoreGivesBackEveryValueTheParametersHeldAtTheSave)
{
    std::mt19937 random (0x5c886d);
    std::uniform_real_distribution<double> unit (0.0, 1.0), between (0.1, 0.9);
    const auto set_all = [&] (Loaded_Plugin& plugin) {
        for (const auto& p : plugin.parameters())
        {
            if (! is_setting (p))
                continue;
            double v = unit (random);
            if (p.step_count > 0)
                v = std::min (1.0, (std::floor (v * p.step_count) + between (random)) / p.step_count);
            plugin.set_controller_value (p.id, v);
        }
    };
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        auto plugin = make_plugin();
        ASSERT_NE (plugin, nullptr);
        std::string error;
        ASSERT_TRUE (plugin->prepare (48000.0, 512, &error)) << error;
        set_all (*plugin);
        std::map<Vst::ParamID, double> host_at_save;
        for (const auto& p : plugin->parameters())
            host_at_save[p.id] = plugin->normalized_value (p.id);
        const auto saved = plugin->get_state();
        set_all (*plugin);

        // What each parameter held, by the host's ID.
        std::map<Vst::ParamID, double> held;
        for (const auto& [id, attributes] : entries (text_of (saved)))
            if (attributes.count ("normalised_value") != 0)
                held[param (*plugin, id).id] = std::stod (attributes.at ("normalised_value"));
        EXPECT_EQ (held.size(), 174u) << "every parameter but the two meters";

        auto fresh = make_plugin();
        ASSERT_NE (fresh, nullptr);
        for (auto* target : { fresh.get(), plugin.get() })
        {
            ASSERT_EQ (target->set_state (saved), Steinberg::kResultOk);
            int on_off_between_steps = 0;
            for (const auto& [id, v] : held)
                EXPECT_NEAR (target->normalized_value (id), v, 1e-6) << target->find_parameter ("id:" + std::to_string (id))->title;
            for (const auto& p : target->parameters())
                if (p.step_count == 1 && is_setting (p))
                {
                    const double v = host_at_save[p.id];
                    EXPECT_NEAR (target->normalized_value (p.id), v, 1e-6) << p.title;
                    on_off_between_steps += v > 0.05 && v < 0.95;
                }
            EXPECT_GT (on_off_between_steps, 40);
            std::vector<std::string> whole_numbers { "distortion type" };
            for (int m = 0; m < 2; ++m)
                for (int b = 1; b <= 6; ++b)
                    whole_numbers.push_back (std::string (m == 0 ? "eqtop" : "eqbot") + std::to_string (b) + "stereo mode");
            for (const auto& id : whole_numbers)
            {
                const auto p = param (*target, id);
                EXPECT_NEAR (target->normalized_value (p.id), host_at_save[p.id], 1e-6) << id;
            }
            EXPECT_EQ (target->get_state(), saved);
        }
    }
}

// A state the build before normalised values saved: every parameter reads
// as its setting, as that build reads it, whatever value between steps the
// host had left before; the texts are the ones that build showed, and a new
// save holds the same settings.
TEST (HostStateInput, AStateSavedBeforeNormalisedValuesLoadsAsItAlwaysDid)
{
    const std::string old_text = STATE_SAVED_BEFORE_NORMALISED_VALUES;
    ASSERT_EQ (old_text.find ("normalised_value"), std::string::npos);
    auto plugin = make_plugin();
    ASSERT_NE (plugin, nullptr);
    for (const auto& p : plugin->parameters())
        if (is_setting (p) && p.step_count > 0)
            plugin->set_controller_value (p.id, (0.4 + (p.index % 3) * 0.1) / p.step_count);
    ASSERT_EQ (plugin->set_state (wrap (old_text)), Steinberg::kResultOk);

    // What the build before showed of this state (its console tool's "params").
    const std::pair<const char*, const char*> shown[] = {
        { "eqtopenabled", "Off" }, { "eqtop2shape", "Peak" }, { "eqtop3freq", "500.00Hz" }, { "eqbot1listen", "Off" },
        { "gateenabled", "On" }, { "distortion enabled", "Off" }, { "distortion type", "1" }, { "input", "-6.0 dB" },
        { "master out", "-3.0 dB" }, { "oversampling enabled", "On" },
    };
    for (const auto& [id, text] : shown)
    {
        const auto p = param (*plugin, id);
        EXPECT_EQ (plugin->value_text (p.id, plugin->normalized_value (p.id)), text) << id;
    }
    for (const auto& p : plugin->parameters())
        if (is_setting (p) && p.step_count > 0)
        {
            const double steps = plugin->normalized_value (p.id) * p.step_count;
            EXPECT_NEAR (steps, std::round (steps), 1e-6) << p.title << " reads as its setting";
        }

    const auto old_entries = entries (old_text), new_entries = entries (text_of (plugin->get_state()));
    ASSERT_EQ (new_entries.size(), old_entries.size());
    for (const auto& [id, attributes] : old_entries)
        EXPECT_EQ (std::stod (new_entries.at (id).at ("value")), std::stod (attributes.at ("value"))) << id;
}
} // namespace host_test

// State round trips and latency reports as a DAW sees them.
#include "tests/support/host_test_support.h"

#include <juce_dsp/juce_dsp.h>

#include <map>
#include <random>

namespace host_test
{
namespace
{

std::vector<Param_Point> some_edits (const Loaded_Plugin& plugin)
{
    return { change (plugin, "input", "-6"),
             change (plugin, "width", "norm:0.25"),
             change (plugin, "eqbotenabled", "1"),
             change (plugin, "eqtop3gain", "4.5"),
             change (plugin, "gatesc_eq2freq", "norm:0.8"),
             change (plugin, "eqtop4shape", "norm:0.0") };
}

// Applies parameter changes the way a DAW plays automation: in the next process call.
void apply_through_process (Loaded_Plugin& plugin, const std::vector<Param_Point>& edits)
{
    std::string error;
    if (! plugin.is_prepared())
    {
        ASSERT_TRUE (plugin.prepare (48000.0, 256, &error)) << error;
    }
    Audio out;
    ASSERT_TRUE (plugin.process (Audio::silence (2, 256, 48000.0), nullptr, edits, {}, out, nullptr, &error)) << error;
}

TEST (HostState, SaveLoadSaveGivesTheSameBytes)
{
    struct Row
    {
        const char* name;
        bool edited;
        bool fresh_instance;
    };
    const Row rows[] = {
        { "defaults, same instance", false, false },
        { "defaults, fresh instance", false, true },
        { "edited, same instance", true, false },
        { "edited, fresh instance", true, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto source = make_plugin();
        ASSERT_NE (source, nullptr);
        std::vector<Param_Point> edits;
        if (row.edited)
        {
            edits = some_edits (*source);
            apply_through_process (*source, edits);
        }

        const auto saved = source->get_state();
        ASSERT_GT (saved.size(), 9u);
        EXPECT_EQ (std::string (saved.begin(), saved.begin() + 4), "VC2!");

        std::unique_ptr<Loaded_Plugin> fresh;
        Loaded_Plugin* target = source.get();
        if (row.fresh_instance)
        {
            fresh = make_plugin();
            ASSERT_NE (fresh, nullptr);
            target = fresh.get();
        }
        ASSERT_EQ (target->set_state (saved), Steinberg::kResultOk);
        EXPECT_EQ (target->get_state(), saved);

        // The controller follows the loaded state, so the host shows the edits.
        for (const auto& e : edits)
            EXPECT_NEAR (target->normalized_value (e.id), e.normalized, 1e-6) << "parameter " << e.id;
    }
}

TEST (HostState, ForeignBytesAreRefusedOrIgnoredWithoutHarm)
{
    auto plugin = make_plugin();
    ASSERT_NE (plugin, nullptr);
    apply_through_process (*plugin, some_edits (*plugin));
    const auto before = plugin->get_state();

    std::vector<uint8_t> truncated (before.begin(), before.begin() + (std::ptrdiff_t) before.size() / 2);
    std::vector<uint8_t> wrong_magic = before;
    wrong_magic[0] = 'X';
    const std::vector<std::vector<uint8_t>> blobs { {}, { 'V', 'C', '2', '!' }, truncated, wrong_magic,
                                                    std::vector<uint8_t> (4096, 0xff) };
    for (const auto& blob : blobs)
    {
        SCOPED_TRACE ("blob of " + std::to_string (blob.size()) + " bytes");
        plugin->set_state (blob);   // a refusal is fine; a change is not
        EXPECT_EQ (plugin->get_state(), before);
    }
}

// Every parameter a host can set (all but the two meters), each to a random
// normalised value; a stepped one lands between two of its steps, where its
// setting is the nearer step.
void set_every_parameter_at_random (Loaded_Plugin& plugin, std::mt19937& random)
{
    std::uniform_real_distribution<double> unit (0.0, 1.0), between (0.1, 0.9);
    for (const auto& p : plugin.parameters())
    {
        if ((p.flags & Vst::ParameterInfo::kIsReadOnly) != 0)
            continue;
        double v = unit (random);
        if (p.step_count > 0)
            v = std::min (1.0, (std::floor (v * p.step_count) + between (random)) / p.step_count);
        plugin.set_controller_value (p.id, v);
    }
}

std::vector<float> settled_output (Loaded_Plugin& plugin)
{
    std::string error;
    Audio out;
    const auto in = test_signal (2, 96000, 48000.0);
    EXPECT_TRUE (plugin.process (in, &in, {}, {}, out, nullptr, &error)) << error;
    // The last quarter second, once every glide and envelope has settled.
    return out.channels.empty() ? std::vector<float>() : std::vector<float> (out.channels[0].end() - 12000, out.channels[0].end());
}

// After a restore the host reads, for every parameter, the normalised value
// saved with it, even when the value before the restore was another one
// inside the same step: an on/off one reads what the host read at the save,
// between its steps too.
TEST (HostState, ARestoreLeavesEveryValueTheHostReadsAtTheRestoredSetting)
{
    std::mt19937 random (20261219);
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        auto plugin = make_plugin();
        ASSERT_NE (plugin, nullptr);
        std::string error;
        ASSERT_TRUE (plugin->prepare (48000.0, 512, &error)) << error;
        set_every_parameter_at_random (*plugin, random);
        std::map<Vst::ParamID, double> at_save;
        for (const auto& p : plugin->parameters())
            at_save[p.id] = plugin->normalized_value (p.id);
        const auto saved = plugin->get_state();
        set_every_parameter_at_random (*plugin, random);
        ASSERT_EQ (plugin->set_state (saved), Steinberg::kResultOk);

        // What a fresh instance reads from the same state.
        auto fresh = make_plugin();
        ASSERT_NE (fresh, nullptr);
        ASSERT_TRUE (fresh->prepare (48000.0, 512, &error)) << error;
        ASSERT_EQ (fresh->set_state (saved), Steinberg::kResultOk);

        int compared = 0;
        for (const auto& p : plugin->parameters())
        {
            if ((p.flags & Vst::ParameterInfo::kIsReadOnly) != 0)
                continue;
            const double restored = fresh->normalized_value (p.id);
            if (p.step_count == 1 && (p.flags & Vst::ParameterInfo::kIsBypass) == 0)
            {
                EXPECT_NEAR (restored, at_save[p.id], 1e-6) << p.title << " is restored as it was saved";
            }
            EXPECT_NEAR (plugin->normalized_value (p.id), restored, 1e-6) << p.title;
            ++compared;
        }
        // The 177 parameters but the two gain-reduction meters.
        EXPECT_EQ (compared, 175);

        // The audio follows the restored settings.
        plugin->prepare (48000.0, 512, &error);
        fresh->prepare (48000.0, 512, &error);
        const auto a = settled_output (*plugin), b = settled_output (*fresh);
        ASSERT_FALSE (a.empty());
        EXPECT_LE (max_abs_difference (a, b), 1e-4f);
    }
}

//==============================================================================
// What "oversampling enabled" must report: the 4x oversampler's integer latency.
uint32 expected_oversampling_latency (int block)
{
    juce::dsp::Oversampling<float> oversampler (2, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, false, true);
    oversampler.initProcessing ((size_t) block);
    return (uint32) oversampler.getLatencyInSamples();
}

using Switch = void (*) (Loaded_Plugin&, bool on, const std::vector<uint8_t>& on_state, const std::vector<uint8_t>& off_state);

void switch_through_process (Loaded_Plugin& plugin, bool on, const std::vector<uint8_t>&, const std::vector<uint8_t>&)
{
    apply_through_process (plugin, { change (plugin, "oversampling enabled", on ? "1" : "0") });
}

// A generic editor in a stopped transport: the host sets the controller and
// sends the same value with the next process call.
void switch_through_controller (Loaded_Plugin& plugin, bool on, const std::vector<uint8_t>&, const std::vector<uint8_t>&)
{
    plugin.set_transport_playing (false);
    const auto point = change (plugin, "oversampling enabled", on ? "1" : "0");
    ASSERT_EQ (plugin.set_controller_value (point.id, point.normalized), Steinberg::kResultOk);
    apply_through_process (plugin, { point });
}

// Loading a project whose instance had oversampling on (or off).
void switch_through_state (Loaded_Plugin& plugin, bool on, const std::vector<uint8_t>& on_state, const std::vector<uint8_t>& off_state)
{
    ASSERT_EQ (plugin.set_state (on ? on_state : off_state), Steinberg::kResultOk);
}

TEST (HostLatency, OversamplingReportsItsLatencyThroughRestartComponent)
{
    constexpr int block = 256;
    const auto expected = expected_oversampling_latency (block);
    ASSERT_GT (expected, 0u);

    std::vector<uint8_t> on_state, off_state;
    {
        auto donor = make_plugin();
        ASSERT_NE (donor, nullptr);
        off_state = donor->get_state();
        switch_through_process (*donor, true, {}, {});
        on_state = donor->get_state();
        ASSERT_NE (on_state, off_state);
    }

    const std::pair<const char*, Switch> rows[] = {
        { "parameter change in a process call", switch_through_process },
        { "controller edit plus process call", switch_through_controller },
        { "state load", switch_through_state },
    };

    for (const auto& [name, switch_to] : rows)
    {
        SCOPED_TRACE (name);
        auto plugin = make_plugin();
        ASSERT_NE (plugin, nullptr);
        std::string error;
        ASSERT_TRUE (plugin->prepare (48000.0, block, &error)) << error;
        EXPECT_EQ (plugin->latency(), 0u);

        for (const bool on : { true, false })
        {
            SCOPED_TRACE (on ? "switched on" : "switched off");
            plugin->handler().clear();
            switch_to (*plugin, on, on_state, off_state);
            EXPECT_TRUE (plugin->handler().wait_for_restart (Vst::kLatencyChanged, std::chrono::milliseconds (timeout_ms)))
                << "flags seen: " << restart_flag_names (plugin->handler().restart_flags());
            EXPECT_EQ (plugin->latency(), on ? expected : 0u);

            // The DAW's answer to kLatencyChanged: deactivate, reactivate, ask again.
            ASSERT_TRUE (plugin->prepare (48000.0, block, &error)) << error;
            EXPECT_EQ (plugin->latency(), on ? expected : 0u);
        }
    }
}

TEST (HostLatency, SettingTheSameValueAgainReportsNothing)
{
    auto plugin = make_plugin();
    ASSERT_NE (plugin, nullptr);
    switch_through_process (*plugin, true, {}, {});
    ASSERT_TRUE (plugin->handler().wait_for_restart (Vst::kLatencyChanged, std::chrono::milliseconds (timeout_ms)));
    const auto latency = plugin->latency();

    plugin->handler().clear();
    switch_through_process (*plugin, true, {}, {});
    EXPECT_FALSE (plugin->handler().wait_for_restart (Vst::kLatencyChanged, std::chrono::milliseconds (300)));
    EXPECT_EQ (plugin->latency(), latency);
}

} // namespace
} // namespace host_test

// The host's own bypass (JUCE's VST3 bypass parameter) as a DAW drives it:
// nothing older than the reported latency comes out after a change of path,
// and a change of path is a fade between two signals in time with each other.
#include "tests/support/host_test_support.h"

#include <functional>

namespace host_test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

Param_Point host_bypass (const Loaded_Plugin& plugin, bool on, int64_t sample)
{
    for (const auto& p : plugin.parameters())
        if ((p.flags & Vst::ParameterInfo::kIsBypass) != 0)
            return { p.id, on ? 1.0 : 0.0, sample };
    ADD_FAILURE() << "no host bypass parameter";
    return {};
}

// A resonant band, so that a chain which kept its state while bypassed would
// ring with old audio at the base rate as well.
std::vector<Param_Point> resonant_band (const Loaded_Plugin& plugin)
{
    return { change (plugin, "eqtop3enabled", "1"), change (plugin, "eqtop3gain", "12"),
             change (plugin, "eqtop3freq", "200"), change (plugin, "eqtop3q", "10") };
}

void add_sine (Audio& audio, int64_t from, int64_t to, double frequency, float peak)
{
    for (int c = 0; c < audio.num_channels(); ++c)
        for (int64_t i = from; i < to; ++i)
            audio.channels[(size_t) c][(size_t) i] += peak * (float) std::sin (2.0 * M_PI * frequency * (double) (i - from) / rate + M_PI * c);
}

float peak (const Audio& audio, int64_t from, int64_t to)
{
    float p = 0.0f;
    for (const auto& channel : audio.channels)
        for (int64_t i = from; i < std::min<int64_t> (to, (int64_t) channel.size()); ++i)
            p = std::max (p, std::abs (channel[(size_t) i]));
    return p;
}

// The largest change from one sample to the next.
float largest_step (const Audio& audio, int64_t from = 1)
{
    float s = 0.0f;
    for (const auto& channel : audio.channels)
        for (size_t i = (size_t) std::max<int64_t> (from, 1); i < channel.size(); ++i)
            s = std::max (s, std::abs (channel[i] - channel[i - 1]));
    return s;
}

Audio run (const Audio& input, std::vector<Param_Point> params, Process_Settings settings = { block, {}, 0 },
           uint32* latency = nullptr)
{
    auto plugin = make_plugin();
    if (plugin == nullptr)
        return {};
    std::string error;
    int max_block = settings.block_size;
    for (const auto b : settings.block_pattern)
        max_block = std::max (max_block, b);
    if (! plugin->prepare (rate, max_block, &error))
    {
        ADD_FAILURE() << error;
        return {};
    }
    Audio output;
    if (! plugin->process (input, nullptr, params, settings, output, nullptr, &error))
        ADD_FAILURE() << error;
    if (latency != nullptr)
        *latency = plugin->latency();
    return output;
}

// Sequences of the report: a 0.9-peak sine for 0.5 s on one path, the other
// path through 10 s of silence, then the first path again.
TEST (HostBypass, NothingOlderThanTheLatencyComesOutAfterAChangeOfPath)
{
    constexpr int64_t sine_end = 94 * block; // about 0.5 s
    constexpr int64_t second_change = sine_end + 1875 * block; // 10 s of silence later
    constexpr int64_t length = second_change + 94 * block;

    for (const bool resonant : { false, true })
    for (const bool oversampling : { false, true })
        for (const bool start_bypassed : { true, false })
        {
            SCOPED_TRACE (std::string (resonant ? "resonant band, " : "defaults, ") + (oversampling ? "4x" : "base rate")
                          + (start_bypassed ? ", sine bypassed" : ", sine processed"));
            auto plugin = make_plugin();
            ASSERT_NE (plugin, nullptr);
            auto params = resonant ? resonant_band (*plugin) : std::vector<Param_Point> {};
            params.push_back (change (*plugin, "oversampling enabled", oversampling ? "1" : "0"));
            params.push_back (host_bypass (*plugin, start_bypassed, 0));
            params.push_back (host_bypass (*plugin, ! start_bypassed, sine_end));
            params.push_back (host_bypass (*plugin, start_bypassed, second_change));

            auto input = Audio::silence (2, length, rate);
            add_sine (input, 0, sine_end, 200.0, 0.9f);
            std::string error;
            ASSERT_TRUE (plugin->prepare (rate, block, &error)) << error;
            Audio output;
            ASSERT_TRUE (plugin->process (input, nullptr, params, { block, {}, 0 }, output, nullptr, &error)) << error;

            EXPECT_GT (peak (output, sine_end / 2, sine_end), 0.5f) << "the sine comes through";
            EXPECT_LT (peak (output, second_change - 24000, second_change), 1e-6f) << "silence before the second change";
            EXPECT_LT (peak (output, second_change, length), 1e-6f) << "old audio after the second change";
        }
}

// Both ways of toggling through loud low tones, with the two paths alike
// (defaults) and far apart (a resonant band, distortion and -6 dB out): the
// output never steps further than either path's own output does.
TEST (HostBypass, ToggledPathsNeverStepFurtherThanEitherPath)
{
    constexpr int64_t length = 96000;
    auto input = Audio::silence (2, length, rate);
    add_sine (input, 0, length, 110.0, 0.6f);
    add_sine (input, 0, length, 330.0, 0.3f);

    struct Toggling
    {
        const char* name;
        std::vector<int> blocks;
        std::vector<int64_t> changes; // empty: every block
    };
    const Toggling togglings[] {
        { "every block", { 128 }, {} },
        { "anywhere", { 512, 100, 7 }, { 3000, 3100, 9000, 9007, 20000, 20400, 31111, 47000, 47619, 60000, 80001 } },
    };

    for (const bool far_apart : { false, true })
        for (const bool oversampling : { false, true })
            for (const auto& toggling : togglings)
            {
                SCOPED_TRACE (std::string (far_apart ? "paths far apart, " : "defaults, ") + (oversampling ? "4x, " : "base rate, ") + toggling.name);
                auto plugin = make_plugin();
                ASSERT_NE (plugin, nullptr);
                std::vector<Param_Point> settings { change (*plugin, "oversampling enabled", oversampling ? "1" : "0") };
                if (far_apart)
                {
                    for (const auto& p : resonant_band (*plugin))
                        settings.push_back (p);
                    settings.push_back (change (*plugin, "distortion enabled", "1"));
                    settings.push_back (change (*plugin, "master out", "-6"));
                }
                Process_Settings blocks { toggling.blocks.front(), toggling.blocks.size() > 1 ? toggling.blocks : std::vector<int> {}, 0 };

                auto params = settings;
                params.push_back (host_bypass (*plugin, false, 0));
                const auto processed = run (input, params, blocks);
                params.back() = host_bypass (*plugin, true, 0);
                const auto bypassed = run (input, params, blocks);

                params = settings;
                bool on = false;
                if (toggling.changes.empty())
                    for (int64_t at = 0; at < length; at += toggling.blocks.front(), on = ! on)
                        params.push_back (host_bypass (*plugin, on, at));
                else
                    for (const auto at : toggling.changes)
                        params.push_back (host_bypass (*plugin, on = ! on, at));
                const auto toggled = run (input, params, blocks);
                ASSERT_EQ (toggled.length(), length);

                const float own = std::max (largest_step (processed), largest_step (bypassed));
                EXPECT_GT (own, 0.01f);
                EXPECT_LE (largest_step (toggled), 1.1f * own) << "processed " << largest_step (processed) << ", bypassed " << largest_step (bypassed);
                EXPECT_GT (peak (toggled, length / 2, length), 0.3f) << "the signal keeps coming through";
            }
}

// With the two paths 6 dB apart: the output leaves one path for the other
// within a few hundred milliseconds, in time with both, and then is that
// path alone (the bypassed one bit for bit).
TEST (HostBypass, AChangeOfPathIsAShortFadeBetweenTheTwoPaths)
{
    constexpr int64_t bypass_at = 64 * block, back_at = 192 * block, length = 320 * block;
    constexpr int64_t settled = 14400; // 300 ms
    auto input = Audio::silence (2, length, rate);
    add_sine (input, 0, length, 150.0, 0.8f);

    for (const bool oversampling : { false, true })
    {
        SCOPED_TRACE (oversampling ? "4x" : "base rate");
        auto plugin = make_plugin();
        ASSERT_NE (plugin, nullptr);
        const std::vector<Param_Point> settings { change (*plugin, "oversampling enabled", oversampling ? "1" : "0"),
                                                  change (*plugin, "master out", "-6") };
        auto params = settings;
        params.push_back (host_bypass (*plugin, false, 0));
        const auto processed = run (input, params);
        params.back() = host_bypass (*plugin, true, 0);
        const auto bypassed = run (input, params);
        params = settings;
        params.push_back (host_bypass (*plugin, true, bypass_at));
        params.push_back (host_bypass (*plugin, false, back_at));
        const auto toggled = run (input, params);
        ASSERT_EQ (toggled.length(), length);

        for (size_t c = 0; c < 2; ++c)
        {
            const auto& t = toggled.channels[c];
            const auto& p = processed.channels[c];
            const auto& b = bypassed.channels[c];
            for (int64_t i = bypass_at - 2000; i < bypass_at; ++i)
                ASSERT_EQ (t[(size_t) i], p[(size_t) i]) << "processed before the change, " << i;
            // A fade, not a jump: the first samples are still nearly all processed.
            for (int64_t i = bypass_at; i < bypass_at + 16; ++i)
                ASSERT_NEAR (t[(size_t) i], p[(size_t) i], 0.01f) << i;
            for (int64_t i = bypass_at + settled; i < back_at; ++i)
                ASSERT_EQ (t[(size_t) i], b[(size_t) i]) << "the delayed input alone, " << i;
            for (int64_t i = back_at; i < back_at + 16; ++i)
                ASSERT_NEAR (t[(size_t) i], b[(size_t) i], 0.01f) << i;
            for (int64_t i = back_at + settled; i < length; ++i)
                ASSERT_NEAR (t[(size_t) i], p[(size_t) i], 1e-3f) << "processed again, " << i;
        }
    }
}

// Mono and stereo, with broken samples in the input: the output stays finite
// through the changes, and settled in the bypass it is the input delayed by
// the reported latency, bit for bit wherever the input was sound.
TEST (HostBypass, EveryLayoutPassesTheDelayedInputAndNothingBroken)
{
    constexpr int64_t length = 160 * block, bypass_at = 16 * block, check_from = bypass_at + 14400;
    for (const int channels : { 1, 2 })
        for (const bool oversampling : { false, true })
        {
            SCOPED_TRACE (std::to_string (channels) + " channel(s), " + (oversampling ? "4x" : "base rate"));
            auto plugin = make_plugin();
            ASSERT_NE (plugin, nullptr);
            const auto arrangement = channels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
            ASSERT_EQ (plugin->set_bus_arrangements ({ arrangement, Vst::SpeakerArr::kStereo }, { arrangement }), Steinberg::kResultTrue);
            std::string error;
            ASSERT_TRUE (plugin->prepare (rate, block, &error)) << error;

            auto input = Audio::silence (channels, length, rate);
            add_sine (input, 0, length, 440.0, 0.7f);
            const int64_t broken[] { 100, 3000, bypass_at + 5, bypass_at + 900, check_from + 1000, length - 3000 };
            for (const auto at : broken)
                for (auto& channel : input.channels)
                {
                    channel[(size_t) at] = NAN;
                    channel[(size_t) at + 1] = INFINITY;
                    channel[(size_t) at + 2] = -1e30f;
                }
            Audio output;
            ASSERT_TRUE (plugin->process (input, nullptr,
                                          { change (*plugin, "oversampling enabled", oversampling ? "1" : "0"), host_bypass (*plugin, true, bypass_at) },
                                          { block, {}, 0 }, output, nullptr, &error)) << error;
            if (oversampling)
            {
                ASSERT_TRUE (plugin->handler().wait_for_restart (Vst::kLatencyChanged, std::chrono::milliseconds (timeout_ms)));
            }
            const auto latency = (int64_t) plugin->latency();
            EXPECT_EQ (latency > 0, oversampling);
            ASSERT_EQ (output.num_channels(), channels);

            for (size_t c = 0; c < (size_t) channels; ++c)
                for (int64_t i = 0; i < length; ++i)
                {
                    const float y = output.channels[c][(size_t) i];
                    ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= 65536.0f) << c << " " << i << ": " << y;
                    const auto from = i - latency;
                    const bool near_broken = std::any_of (std::begin (broken), std::end (broken), [&] (int64_t b) { return from >= b && from < b + 3; });
                    if (i >= check_from && ! near_broken)
                    {
                        ASSERT_EQ (y, input.channels[c][(size_t) from]) << c << " " << i;
                    }
                }
        }
}
} // namespace
} // namespace host_test

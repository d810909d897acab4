// The block road as a DAW sees it: latency of every path with oversampling,
// and exact silence from "master out" at -INF.
#include "tests/support/host_test_support.h"

namespace host_test
{
namespace
{
int64_t peak_index (const std::vector<float>& x)
{
    int64_t best = 0;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) > std::abs (x[(size_t) best]))
            best = (int64_t) i;
    return best;
}

// The chain running, switched off by its own "bypass", and bypassed by the
// host through the VST3 bypass parameter: the impulse keeps its time.
TEST (HostRoad, ImpulseArrivesExactlyTheReportedLatencyLaterOnEveryPath)
{
    constexpr double rate = 48000.0;
    constexpr int64_t length = 36000;
    constexpr int64_t impulse_at = 30000; // after every fade has ended

    enum class Path { chain_on, chain_off, host_bypass };
    for (const auto path : { Path::chain_on, Path::chain_off, Path::host_bypass })
    {
        SCOPED_TRACE (path == Path::chain_on ? "chain on" : path == Path::chain_off ? "chain off" : "host bypass");
        auto plugin = make_plugin();
        ASSERT_NE (plugin, nullptr);
        std::string error;
        ASSERT_TRUE (plugin->prepare (rate, 512, &error)) << error;

        auto input = Audio::silence (2, length, rate);
        input.channels[0][(size_t) impulse_at] = 0.5f;
        input.channels[1][(size_t) impulse_at] = -0.5f;

        std::vector<Param_Point> params { change (*plugin, "oversampling enabled", "1") };
        if (path == Path::chain_off)
            params.push_back (change (*plugin, "bypass", "0"));
        if (path == Path::host_bypass)
            for (const auto& p : plugin->parameters())
                if ((p.flags & Vst::ParameterInfo::kIsBypass) != 0)
                    params.push_back (change (*plugin, "id:" + std::to_string (p.id), "norm:1"));
        ASSERT_EQ (params.size(), path == Path::chain_on ? 1u : 2u);

        Process_Settings settings;
        settings.block_pattern = { 512, 100, 7 };
        Audio output;
        Process_Report report;
        ASSERT_TRUE (plugin->process (input, nullptr, params, settings, output, &report, &error)) << error;
        // The latency as a DAW learns it: asked again after restartComponent.
        ASSERT_TRUE (plugin->handler().wait_for_restart (Vst::kLatencyChanged, std::chrono::milliseconds (timeout_ms)));
        const auto latency = (int64_t) plugin->latency();
        ASSERT_GT (latency, 0);
        EXPECT_EQ (peak_index (output.channels[0]), impulse_at + latency);
        EXPECT_EQ (peak_index (output.channels[1]), impulse_at + latency);
        if (path != Path::chain_on)
        {
            EXPECT_EQ (output.channels[0][(size_t) (impulse_at + latency)], 0.5f) << "a switched-off chain is a pure delay";
            EXPECT_EQ (output.channels[1][(size_t) (impulse_at + latency)], -0.5f);
        }
    }
}

TEST (HostRoad, MasterOutAtMinusInfIsExactSilence)
{
    constexpr double rate = 44100.0;
    auto plugin = make_plugin();
    ASSERT_NE (plugin, nullptr);
    std::string error;
    ASSERT_TRUE (plugin->prepare (rate, 256, &error)) << error;
    const auto input = test_signal (2, 44100, rate);
    Audio output;
    Process_Settings settings;
    settings.block_size = 256;
    ASSERT_TRUE (plugin->process (input, nullptr, { change (*plugin, "master out", "-INF") }, settings, output, nullptr, &error)) << error;
    // The glide toward -100 dB snaps within a fraction of a second.
    for (int c = 0; c < 2; ++c)
        for (size_t i = 22050; i < output.channels[(size_t) c].size(); ++i)
            ASSERT_EQ (output.channels[(size_t) c][i], 0.0f) << c << " " << i;
}
} // namespace
} // namespace host_test

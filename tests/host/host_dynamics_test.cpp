// Compressor and gate as a DAW drives them: the side-chain bus feeds the
// detector when the external side-chain mix is 1.
#include "tests/support/host_test_support.h"

namespace host_test
{
namespace
{
// Root mean square from index `from` to the end, which leaves out the time the compressor needs to
// settle. `from` must be below the length, or the division is 0 by 0.
double rms (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) (x.size() - from));
}

TEST (HostDynamics, TheSidechainBusDrivesTheCompressorAtFullExternalMix)
{
    constexpr double rate = 48000.0;
    constexpr int64_t length = 48000;
    auto main_in = Audio::silence (2, length, rate);
    auto loud_side = Audio::silence (2, length, rate);
    for (int64_t i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)
        {
            main_in.channels[(size_t) c][(size_t) i] = 0.05f * (float) std::sin (2.0 * M_PI * 440.0 * (double) i / rate);
            loud_side.channels[(size_t) c][(size_t) i] = 0.9f * (float) std::sin (2.0 * M_PI * 220.0 * (double) i / rate);
        }
    const auto silent_side = Audio::silence (2, length, rate);

    // Each call makes a new plug-in, so no gain reduction carries over from the run before. The
    // first EQ is switched off to leave the level change to the compressor. The mix is given as
    // percent text: "100" is the full external mix.
    auto run = [&] (const Audio& side, const char* ext_mix) {
        auto plugin = make_plugin();
        EXPECT_NE (plugin, nullptr);
        std::string error;
        EXPECT_TRUE (plugin->prepare (rate, 512, &error)) << error;
        const std::vector<Param_Point> params { change (*plugin, "eqtopenabled", "0"), change (*plugin, "compthreshold", "-30"),
                                                change (*plugin, "compratio", "10"), change (*plugin, "compext_sc_mix", ext_mix) };
        Audio out;
        Process_Settings settings;
        EXPECT_TRUE (plugin->process (main_in, &side, params, settings, out, nullptr, &error)) << error;
        return rms (out.channels[0], 24000);
    };

    const double dry = rms (main_in.channels[0], 24000);
    // The quiet main signal (-26 dBFS) sits just above -30 dB: little reduction.
    const double own = run (loud_side, "0");
    const double keyed = run (loud_side, "100");
    const double keyed_by_silence = run (silent_side, "100");
    // As a rough static sum, 4 dB over the threshold at ratio 10 loses 3.6 dB, a factor of about
    // 0.66. The side-chain at 0.9 is about 29 dB over and costs some 26 dB, a factor of about
    // 0.05, so both limits leave room.
    EXPECT_GT (own, 0.5 * dry);
    EXPECT_LT (keyed, 0.1 * dry) << "a loud side-chain must pull the main signal down";
    EXPECT_NEAR (keyed_by_silence, dry, 1e-3 * dry) << "a silent side-chain at full mix gives no reduction";
}
} // namespace
} // namespace host_test

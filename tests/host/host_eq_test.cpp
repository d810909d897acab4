// The equalisers as a DAW drives them.
#include "tests/support/host_test_support.h"

namespace host_test
{
namespace
{
// Measures the first equaliser's gain by sending sines through a freshly loaded plug-in and
// comparing levels in decibels. Each test builds a stereo sine, passes it with extra settings to a
// run over a fixed bell, and takes the RMS of the result. The levels leave out the start of the
// signal, where filters and parameter changes are still settling.
constexpr double rate = 48000.0;
constexpr int64_t length = 36000;
// Skips the first half second and leaves 12000 samples, which is 250 whole cycles at 1 kHz and
// 12.5 at 50 Hz, so the RMS is not skewed by a partial half cycle.
constexpr size_t settled = 24000;

// Equal amplitudes give a pure mid signal, opposite ones a pure side signal.
Audio sines (double freq, float left, float right)
{
    auto a = Audio::silence (2, length, rate);
    for (int64_t i = 0; i < length; ++i)
    {
        const float s = (float) std::sin (2.0 * M_PI * freq * (double) i / rate);
        a.channels[0][(size_t) i] = left * s;
        a.channels[1][(size_t) i] = right * s;
    }
    return a;
}

// The input must be longer than the skipped part, since the divisor is an unsigned difference.
double rms (const std::vector<float>& x)
{
    double sum = 0.0;
    for (size_t i = settled; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) (x.size() - settled));
}

double db (double ratio) { return 20.0 * std::log10 (ratio); }

// Band 3 of the first EQ as a +12 dB bell at 1 kHz, auto gain and the
// compressor off; `extra` adds to that.
Audio run (const Audio& in, std::vector<std::pair<std::string, std::string>> extra)
{
    auto plugin = make_plugin();
    EXPECT_NE (plugin, nullptr);
    std::string error;
    EXPECT_TRUE (plugin->prepare (rate, 512, &error)) << error;
    std::vector<Param_Point> params {
        change (*plugin, "compenabled", "0"), change (*plugin, "eqtopauto_gain_enabled", "0"),
        change (*plugin, "eqtop3enabled", "1"), change (*plugin, "eqtop3shape", "Peak"),
        change (*plugin, "eqtop3freq", "1000"), change (*plugin, "eqtop3gain", "12"), change (*plugin, "eqtop3q", "1"),
    };
    // Extras follow the fixed settings in the list, and all of them are handed to the same process
    // call.
    for (auto& [id, text] : extra)
        params.push_back (change (*plugin, id, text));
    Audio out;
    EXPECT_TRUE (plugin->process (in, nullptr, params, Process_Settings {}, out, nullptr, &error)) << error;
    return out;
}

TEST (HostEQ, BellGainsItsGainAtItsCentre)
{
    const auto in = sines (1000.0, 0.1f, 0.1f);
    const auto out = run (in, {});
    // 12 dB is a factor of about 3.98, so the 0.1 sine comes out near 0.4, still below full scale.
    EXPECT_NEAR (db (rms (out.channels[0]) / rms (in.channels[0])), 12.0, 0.05);
    EXPECT_NEAR (db (rms (out.channels[1]) / rms (in.channels[1])), 12.0, 0.05);
}

TEST (HostEQ, MidAndSideModesTouchOnlyTheirSignal)
{
    const auto mid = sines (1000.0, 0.1f, 0.1f);
    const auto side = sines (1000.0, 0.1f, -0.1f);
    struct Row { const char* mode; const Audio& in; double expected_db; };
    // Rows hold references to the two signals above; the failure message tells them apart by
    // address, so they must not become copies.
    const Row rows[] { { "M", mid, 12.0 }, { "M", side, 0.0 }, { "S", mid, 0.0 }, { "S", side, 12.0 } };
    for (const auto& row : rows)
    {
        const auto out = run (row.in, { { "eqtop3stereo mode", row.mode } });
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (db (rms (out.channels[(size_t) c]) / rms (row.in.channels[(size_t) c])), row.expected_db, 0.05)
                << row.mode << " on " << (&row.in == &mid ? "mid" : "side") << " channel " << c;
    }
}

TEST (HostEQ, ListenPlaysTheBandAlone)
{
    // Listening to a bell plays a band-pass at its frequency: unity at the
    // centre, far below it two decades away, whatever the bell's gain.
    const auto centre = run (sines (1000.0, 0.1f, 0.1f), { { "eqtop3listen", "1" } });
    const auto below = run (sines (50.0, 0.1f, 0.1f), { { "eqtop3listen", "1" } });
    // A 0.1 sine has an RMS of 0.1 / sqrt 2, about 0.0707. The bell's +12 dB must not show here,
    // so the expected ratio is 0 dB.
    EXPECT_NEAR (db (rms (centre.channels[0]) / (0.1 / std::sqrt (2.0))), 0.0, 0.1);
    EXPECT_LT (db (rms (below.channels[0]) / (0.1 / std::sqrt (2.0))), -20.0);
}
} // namespace
} // namespace host_test

// Equaliser bands above the host's Nyquist frequency, as a DAW at 22.05 kHz
// hears them.
#include "tests/support/host_test_support.h"

namespace host_test
{
namespace
{
constexpr double rate = 22050.0;
constexpr int64_t length = 22050;
constexpr size_t settled = 11025;

double db (double ratio) { return 20.0 * std::log10 (ratio); }

// A -26 dBFS sine on both channels.
Audio sine (double freq)
{
    auto a = Audio::silence (2, length, rate);
    const float amplitude = (float) std::pow (10.0, -26.0 / 20.0);
    for (int64_t i = 0; i < length; ++i)
        a.channels[0][(size_t) i] = a.channels[1][(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * freq * (double) i / rate);
    return a;
}

double rms (const std::vector<float>& x)
{
    double sum = 0.0;
    for (size_t i = settled; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) (x.size() - settled));
}

// The analogue prototypes the response curve draws, at r = fe / f: a cut
// stage's squared magnitude, and the bell's value.
double high_pass_power (double r, double q) { return r * r * r * r / ((1 - r * r) * (1 - r * r) + r * r / (q * q)); }
double low_pass_power (double r, double q) { return 1.0 / ((1 - r * r) * (1 - r * r) + r * r / (q * q)); }
double bell_value (double r, double q, double gain_db)
{
    const double a = std::pow (10.0, gain_db / 40.0), u = (1 - r * r) * (1 - r * r);
    return (u + a * r * r / (q * q)) / (u + r * r / (a * q * q));
}

// First-stage Q of a 24 dB band at Q 0.71: 1.306563 x 0.71 / 0.70711.
constexpr double first_stage_q = 1.3118967;

struct Case
{
    const char* shape;
    double freq, q, gain_db;
    double (*curve_db) (double r);
};

const Case cases[] {
    { "Low Cut 12dB", 20000.0, 0.71, 0.0, [] (double r) { return 10.0 * std::log10 (high_pass_power (r, 0.71)); } },
    { "Low Cut 24dB", 20000.0, 0.71, 0.0,
      [] (double r) { return 10.0 * std::log10 (high_pass_power (r, first_stage_q) * high_pass_power (r, 0.5411961)); } },
    { "Peak", 20000.0, 0.71, 12.0, [] (double r) { return db (bell_value (r, 0.71, 12.0)); } },
    { "High Cut 12dB", 20000.0, 40.0, 0.0, [] (double r) { return 10.0 * std::log10 (low_pass_power (r, 40.0)); } },
};
} // namespace

// The table: EQ1 band 1 alone at 20 kHz, auto gain off, -26 dBFS
// sines at 1, 3, 6 and 10 kHz. Before, the low cuts boosted by up to 38 dB;
// now every tone is at most 1 dB above the curve, and 1 kHz within 0.5 dB of
// it where the curve is above -30 dB.
TEST (HostNyquist, BandsAboveNyquistFollowTheCurveAt22kHz)
{
    for (const auto& c : cases)
        for (double fe : { 1000.0, 3000.0, 6000.0, 10000.0 })
        {
            SCOPED_TRACE (std::string (c.shape) + " at " + std::to_string (fe) + " Hz");
            auto plugin = make_plugin();
            ASSERT_NE (plugin, nullptr);
            std::string error;
            ASSERT_TRUE (plugin->prepare (rate, 512, &error)) << error;
            const std::vector<Param_Point> params {
                change (*plugin, "compenabled", "0"),
                change (*plugin, "eqtopauto_gain_enabled", "0"),
                change (*plugin, "eqtop1enabled", "1"),
                change (*plugin, "eqtop1shape", c.shape),
                change (*plugin, "eqtop1freq", std::to_string (c.freq)),
                change (*plugin, "eqtop1q", std::to_string (c.q)),
                change (*plugin, "eqtop1gain", std::to_string (c.gain_db)),
            };
            const auto in = sine (fe);
            Audio out;
            ASSERT_TRUE (plugin->process (in, nullptr, params, Process_Settings {}, out, nullptr, &error)) << error;
            const double curve = c.curve_db (fe / c.freq);
            for (size_t ch = 0; ch < 2; ++ch)
            {
                const double gain = db (rms (out.channels[ch]) / rms (in.channels[ch]));
                EXPECT_LE (gain, std::max (curve, -100.0) + 1.0) << "channel " << ch << ", curve " << curve << " dB";
                if (fe <= 1000.0 && curve > -30.0)
                {
                    EXPECT_NEAR (gain, curve, 0.5) << "channel " << ch;
                }
            }
        }
}
} // namespace host_test

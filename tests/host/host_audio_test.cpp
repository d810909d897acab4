// Audio through the whole VST3 path: bus buffers, block seams, side-chain
// input, and the console tool on WAV files.
#include "tests/support/host_test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace host_test
{
namespace
{

// Sends a second of signal through the plug-in and compares it sample by sample with the input,
// once for each row.
TEST (HostAudio, PassesAudioThroughAtNeutralSettings)
{
    constexpr double rate = 48000.0;
    constexpr int64_t length = 48000;
    // The chain and the default modules fade out within a quarter second;
    // compare after that.
    constexpr size_t settled = 24000;

    struct Row
    {
        const char* name;
        int channels;
        std::vector<int> blocks;
        bool sidechain;
        bool chain_off;
        float tolerance;
    };
    // No block is longer than the 512 frames given to prepare(), which is the most a VST3 host may
    // then send. The uneven sizes put block seams at odd places. With the chain off the tolerance
    // is 0, so the output must equal the input exactly; the neutral rows allow for rounding.
    const Row rows[] = {
        { "neutral, stereo, 512", 2, { 512 }, false, false, 1e-6f },
        { "neutral, stereo, uneven blocks", 2, { 1, 7, 64, 511, 300, 512 }, false, false, 1e-6f },
        { "neutral, mono", 1, { 480 }, false, false, 1e-6f },
        { "neutral, side-chain signal present", 2, { 512 }, true, false, 1e-6f },
        { "chain off, stereo", 2, { 512 }, false, true, 0.0f },
        { "chain off, mono, uneven blocks", 1, { 33, 512, 1, 100 }, true, true, 0.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto plugin = make_plugin();
        ASSERT_NE (plugin, nullptr);
        const auto arrangement = row.channels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
        // The side-chain bus stays stereo even when the main buses are mono.
        ASSERT_EQ (plugin->set_bus_arrangements ({ arrangement, Vst::SpeakerArr::kStereo }, { arrangement }), Steinberg::kResultTrue);

        std::string error;
        ASSERT_TRUE (plugin->prepare (rate, 512, &error)) << error;

        const auto input = test_signal (row.channels, length, rate);
        auto sidechain = test_signal (2, length, rate);
        // Inverted and twice as loud as the main input, so any side-chain signal leaking into the
        // output would be far outside the tolerance.
        for (auto& ch : sidechain.channels)
            for (auto& s : ch)
                s = -2.0f * s;

        // Neutral: the modules that are on by default (first EQ, compressor) off.
        std::vector<Param_Point> params { change (*plugin, "eqtopenabled", "0"), change (*plugin, "compenabled", "0") };
        // The value 0 of this parameter is what the rows call "chain off".
        if (row.chain_off)
            params.push_back (change (*plugin, "bypass", "0"));

        Process_Settings settings;
        settings.block_pattern = row.blocks;
        Audio output;
        Process_Report report;
        ASSERT_TRUE (plugin->process (input, row.sidechain ? &sidechain : nullptr, params, settings, output, &report, &error)) << error;

        // Channel count and length are asserted because the loop below indexes both signals by the
        // row's channels.
        ASSERT_EQ (output.num_channels(), row.channels);
        ASSERT_EQ (output.length(), length);
        EXPECT_FALSE (report.non_finite_output);
        // The comparison below lines up input and output without a shift, which holds only at zero
        // latency.
        EXPECT_EQ (report.latency_after, 0);
        // 24000 frames are half a second at 48 kHz, twice the fade allowed for above, and leave
        // another half second to compare.
        const size_t from = settled;
        for (int c = 0; c < row.channels; ++c)
            EXPECT_LE (max_abs_difference (output.channels[(size_t) c], input.channels[(size_t) c], from), row.tolerance)
                << "channel " << c;
    }
}

//==============================================================================
std::string output_dir()
{
    // Creates the folder one level at a time, as mkdir does not make parents: "/a/b" gives "/a" at
    // i = 2 and "/a/b" at i = 4. Errors are not looked at, since the levels usually exist already.
    const std::string dir = SOLVANE_HOST_TEST_OUTPUT_DIR;
    std::string path;
    for (size_t i = 0; i <= dir.size(); ++i)
        if (i == dir.size() || (dir[i] == '/' && i > 0))
        {
            path = dir.substr (0, i);
            ::mkdir (path.c_str(), 0755);
        }
    return dir;
}

// Runs the console tool through the shell and returns its exit code, or -1 when it did not exit
// normally. The arguments go into the command as they are, so callers put their own single quotes
// around anything with spaces. Each run overwrites the same log, and `output` is replaced with its
// text.
int run_tool (const std::string& arguments, std::string& output)
{
    const auto log = output_dir() + "/sv_host.log";
    const auto command = std::string ("'") + SOLVANE_SV_HOST + "' --bundle '" + SOLVANE_VST3_BUNDLE + "' " + arguments + " > '" + log + "' 2>&1";
    const auto status = std::system (command.c_str());
    std::ifstream in (log);
    std::stringstream text;
    text << in.rdbuf();
    output = text.str();
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

TEST (HostTool, ReportsIdentityAndProcessesWavFiles)
{
    std::string output;
    ASSERT_EQ (run_tool ("info", output), 0) << output;
    // These texts are matched literally, so a new version number or an added parameter has to be
    // entered here too.
    for (const char* expected : { "\"Sol Vane\" category \"Audio Module Class\"", "vendor \"Tarkel Sound\" version \"1.0.1\"",
                                  "sub-categories \"Fx|Distortion|Dynamics|EQ\"", "\"Sidechain\" aux", "parameters: 177",
                                  "latency: 0 samples" })
        EXPECT_NE (output.find (expected), std::string::npos) << expected << "\n" << output;

    ASSERT_EQ (run_tool ("latency --rate 48000 --block 256 --param 'oversampling enabled=1'", output), 0) << output;
    // Two things must hold: the plug-in announced the change, and the latency reported after it is
    // no longer zero.
    EXPECT_NE (output.find ("kLatencyChanged"), std::string::npos) << output;
    EXPECT_EQ (output.find ("latency after the changes: 0 samples"), std::string::npos) << output;

    // A mono 24-bit file in, the same samples out.
    const auto dir = output_dir();
    auto input = test_signal (1, 9000, 44100.0);
    std::string error;
    ASSERT_TRUE (write_wav (dir + "/tool_in.wav", input, 24, &error)) << error;
    // Reading the file back replaces the signal with its 24-bit version; otherwise the rounding of
    // the first write would count as a difference made by the tool.
    ASSERT_TRUE (read_wav (dir + "/tool_in.wav", input, &error)) << error;   // quantised as the tool reads it

    // The 9000 frames make 18 full blocks of 500. The same mono file also feeds the side-chain.
    ASSERT_EQ (run_tool ("process --in '" + dir + "/tool_in.wav' --sidechain '" + dir + "/tool_in.wav' --out '" + dir
                             + "/tool_out.wav' --block 500 --param 'input=0'",
                         output),
               0)
        << output;
    Audio result;
    ASSERT_TRUE (read_wav (dir + "/tool_out.wav", result, &error)) << error;
    EXPECT_EQ (result.sample_rate, 44100.0);
    ASSERT_EQ (result.num_channels(), 1);
    // A 24-bit step is about 1.2e-7 of full scale, so the tolerance covers roughly eight steps.
    EXPECT_LE (max_abs_difference (result.channels[0], input.channels[0]), 1e-6f);

    // Bad input is reported, not crashed on.
    EXPECT_NE (run_tool ("process --in '" + dir + "/missing.wav' --out '" + dir + "/x.wav'", output), 0);
    EXPECT_NE (run_tool ("latency --param 'no such parameter=1'", output), 0);
    EXPECT_NE (run_tool ("text Bypass 0", output), 0) << "two parameters are titled Bypass";
}

} // namespace
} // namespace host_test

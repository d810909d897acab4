// Runs Ardour's headless tools on a copy of the built bundle, each test in a
// folder of its own with its own HOME, and reads what the Lua scripts report.
#pragma once

#include "vst3_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ardour_test
{
namespace fs = std::filesystem;
using namespace vst3_host;

inline constexpr const char* ardour_lua_name = "ardour7-lua";
inline constexpr const char* ardour_lib_dir = "/usr/lib/ardour7";
inline constexpr const char* vst3_scanner = "/usr/lib/ardour7/ardour-vst3-scanner";

// The executable `name` resolves to through PATH, or nothing.
std::optional<fs::path> find_program (const std::string& name);

struct Run_Result
{
    bool started = false;
    bool timed_out = false;
    int exit_code = -1;      // -1 when a signal ended it
    int signal = 0;
    std::string output;      // stdout and stderr together

    bool succeeded() const { return started && ! timed_out && exit_code == 0; }
    // How it ended and the end of its output, for failure messages.
    std::string describe() const;
};

// Environment changes for a child: a value replaces the variable, nullopt
// removes it.
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Runs `command` (argv[0] an absolute path, no shell) in `folder` as the
// leader of a process group of its own, output to `log`. On timeout the whole
// group is ended, and so is whatever the program leaves running in it.
Run_Result run_process (const std::vector<std::string>& command, const Environment& environment,
                        const fs::path& folder, const fs::path& log, std::chrono::seconds limit);

// The records the scripts print: lines "SV<tab>kind<tab>field...", as
// {kind, field...}; only those of `kind` when it is not empty.
using Record = std::vector<std::string>;
std::vector<Record> records (const std::string& output, const std::string& kind = {});
double to_double (const std::string& text);

// The vendor, name, category, buses and parameters our console host reads
// from the same bundle: what Ardour is expected to see.
struct Our_View
{
    std::string vendor, name, category;
    int main_inputs = 0, aux_inputs = 0, main_outputs = 0, aux_outputs = 0;   // channels
    std::vector<Param_Info> parameters;
};

const Our_View& our_view();
std::shared_ptr<Vst3_Module> our_module();
std::unique_ptr<Loaded_Plugin> our_plugin();
// The parameter with this ID of the plug-in's own; fails the test when absent.
Param_Info our_parameter (const std::string& id);
// The normalised value the plug-in makes of a text for this parameter.
double our_value (const std::string& id, const std::string& text);
// The latency our host is told after the plug-in takes these settings ({ID, text}).
uint32 our_latency (const std::vector<std::pair<std::string, std::string>>& settings);

// The component state inside the base64 <chunk> Ardour saves in a session for
// a VST3 insert (a VST3 preset container: header, chunk list, "Comp").
std::optional<std::vector<uint8_t>> component_state_from_chunk (const std::string& base64, std::string* error);

// Each test: its folder under the build tree, HOME and the XDG folders inside
// it, VST3_PATH on a copy of the built bundle, and Ardour's VST3 cache filled
// by the scanner (the headless tools read only the cache).
class Ardour_Test : public ::testing::Test
{
protected:
    void SetUp() override;

    // Runs one of our Lua scripts with ardour7-lua; the run must end well
    // and the script report "done".
    Run_Result run_lua (const std::string& script, const std::vector<std::string>& arguments,
                        std::chrono::seconds limit = std::chrono::seconds (90));

    Environment environment() const;

    fs::path folder, home, vst3_folder, bundle;
    fs::path ardour_lua;
    Run_Result scan;

private:
    int runs = 0;
};

} // namespace ardour_test

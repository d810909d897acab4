// Runs Ardour's headless tools on a copy of the built bundle, each test in a
// folder of its own with its own HOME, and reads what the Lua scripts report.
#pragma once

#include "vst3_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <string>
#include <utility>
#include <vector>

namespace ardour_test
{
namespace fs = std::filesystem;
class Ardour_Gui;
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
// removes it; a later change of the same variable wins.
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// A program (argv[0] an absolute path, no shell) running in `folder` as the
// leader of a process group of its own, output to `log`. Ending it ends the
// whole group, so nothing it started is left behind; the destructor ends it.
class Child_Process
{
public:
    Child_Process() = default;
    ~Child_Process() { end(); }
    Child_Process (const Child_Process&) = delete;
    Child_Process& operator= (const Child_Process&) = delete;

    // `pass_fd`, when not -1, is given to the program as its descriptor 3.
    bool start (const std::vector<std::string>& command, const Environment& environment,
                const fs::path& folder, const fs::path& log, int pass_fd = -1, std::string* error = nullptr);
    // Whether the program has ended (it is not reaped yet, so that its group
    // ID stays taken until end()).
    bool exited() const;
    // Waits for the program to end by itself; false when `limit` passed first.
    bool wait (std::chrono::milliseconds limit) const;
    // Ends the group (SIGTERM, then SIGKILL after `grace`) and reaps the program.
    void end (std::chrono::milliseconds grace = std::chrono::milliseconds (3000));

    bool running() const { return pid > 0 && ! exited(); }
    int exit_code() const { return code; }     // after end(); -1 when a signal ended it
    int signal() const { return signal_number; }

private:
    pid_t pid = -1;
    int code = -1;
    int signal_number = 0;
};

// Runs a program as a Child_Process until it ends or `limit` passes; on
// timeout the whole group is ended.
Run_Result run_process (const std::vector<std::string>& command, const Environment& environment,
                        const fs::path& folder, const fs::path& log, std::chrono::seconds limit);

// Whether an X server holds (or is starting on) this display number.
bool display_taken (int number);
// A display name no X server answers.
std::string unserved_display();

// The records the scripts print: lines "SV<tab>kind<tab>field...", as
// {kind, field...}; only those of `kind` when it is not empty.
using Record = std::vector<std::string>;
std::vector<Record> records (const std::string& output, const std::string& kind = {});
double to_double (const std::string& text);
// A value as text for a script's arguments, to the last digit.
std::string number (double v);

// The vendor, name, category, buses and parameters our console host reads
// from the same bundle: what Ardour is expected to see.
struct Our_View
{
    std::string vendor, name, category;
    int main_inputs = 0, aux_inputs = 0, main_outputs = 0, aux_outputs = 0;   // channels
    std::vector<Param_Info> parameters;
};

const Our_View& our_view();
// The parameter with this ID of the plug-in's own; fails the test when absent.
Param_Info our_parameter (const std::string& id);
// The normalised value the plug-in makes of a text for this parameter.
double our_value (const std::string& id, const std::string& text);
// The latency our host is told after the plug-in takes these settings ({ID, text}).
uint32 our_latency (const std::vector<std::pair<std::string, std::string>>& settings);

// The component state inside the base64 <chunk> Ardour saves in a session for
// a VST3 insert (a VST3 preset container: header, chunk list, "Comp").
std::optional<std::vector<uint8_t>> component_state_from_chunk (const std::string& base64, std::string* error);

// What a saved session holds of the track "Strip": its mute and solo, and
// the plug-in's component state.
struct Saved_Strip
{
    std::string mute, solo;
    std::optional<std::vector<uint8_t>> state;
};
Saved_Strip read_saved_strip (const fs::path& session_file);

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

    // Ardour's GUI started on the session `script` makes in folder/session,
    // opened on the mixer, with our Ardour configuration (in
    // ardour_gui_support.cpp, with the GUI's other helpers).
    void start_gui (Ardour_Gui& ui, const std::string& script);

    fs::path folder, home, vst3_folder, bundle;
    fs::path ardour_lua;
    Run_Result scan;

private:
    int runs = 0;
};

} // namespace ardour_test

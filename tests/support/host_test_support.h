// Shared set-up for the tests that drive the built bundle through our host:
// the console tool, the real pointer and keyboard, audio on a thread.
#pragma once

#include "tests/support/plugin_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace host_test
{
using namespace vst3_host;

// Runs the console tool on the bundle in a fresh process, with `environment`
// ("NAME=value ...") added. Returns its exit code, or -1 when a signal ended
// it; `output` gets stdout and stderr.
inline int run_sv_host (const std::string& arguments, std::string& output, const std::string& environment = {})
{
    const std::string dir = SOLVANE_HOST_TEST_OUTPUT_DIR;
    for (size_t i = 1; i <= dir.size(); ++i)
        if (i == dir.size() || dir[i] == '/')
            ::mkdir (dir.substr (0, i).c_str(), 0755);
    const auto log = dir + "/sv_host." + std::to_string (::getpid()) + ".log";
    const auto command = "env " + environment + " '" + SOLVANE_SV_HOST + "' --bundle '" + SOLVANE_VST3_BUNDLE + "' " + arguments
                       + " > '" + log + "' 2>&1";
    const auto status = std::system (command.c_str());
    std::ifstream in (log);
    std::stringstream text;
    text << in.rdbuf();
    output = text.str();
    if (! WIFEXITED (status))
        return -1;
    // The shell reports a command that a signal ended as 128 + the signal.
    return WEXITSTATUS (status) > 128 ? -1 : WEXITSTATUS (status);
}

// The real X pointer and keyboard, driven with xdotool over our windows.
inline bool have_xdotool()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0 && std::system ("command -v xdotool > /dev/null 2>&1") == 0;
}

inline bool xdotool (const std::string& arguments)
{
    return std::system (("xdotool " + arguments + " > /dev/null 2>&1").c_str()) == 0;
}

inline bool have_xinput()
{
    return have_xdotool() && std::system ("command -v xinput > /dev/null 2>&1") == 0;
}

// Every pointer position the X server reports on the root window while it
// runs (`xinput test-xi2 --root`): motion, enter, leave and buttons alike,
// whoever moved the pointer, warps included.
class Pointer_Log
{
public:
    ~Pointer_Log() { stop(); }

    bool start (const std::string& file)
    {
        path = file;
        ::unlink (path.c_str());
        pid = ::fork();
        if (pid == 0)
        {
            if (std::freopen (path.c_str(), "w", stdout) == nullptr)
                ::_exit (127);
            // Line by line: the log is read after a SIGTERM, which would
            // lose what a full buffer still held.
            ::execlp ("stdbuf", "stdbuf", "-oL", "xinput", "test-xi2", "--root", (char*) nullptr);
            ::execlp ("xinput", "xinput", "test-xi2", "--root", (char*) nullptr);
            ::_exit (127);
        }
        return pid > 0;
    }

    void stop()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
            pid = -1;
        }
    }

    // The root positions logged so far, in order.
    std::vector<std::pair<double, double>> positions() const
    {
        std::vector<std::pair<double, double>> out;
        std::ifstream in (path);
        std::string line;
        while (std::getline (in, line))
        {
            const auto at = line.find ("root: ");
            double x = 0, y = 0;
            if (at != std::string::npos && std::sscanf (line.c_str() + at + 6, "%lf/%lf", &x, &y) == 2)
                out.emplace_back (x, y);
        }
        return out;
    }

private:
    std::string path;
    pid_t pid = -1;
};

// Audio through one or more instances on a thread of its own, as a host's
// audio thread keeps running while its user opens and closes editors.
class Audio_Runner
{
public:
    Audio_Runner (std::vector<Loaded_Plugin*> plugins_to_run, int block_size)
        : plugins (std::move (plugins_to_run)), block (block_size), thread ([this] { run(); })
    {
    }

    ~Audio_Runner() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    int blocks() const { return done.load(); }
    bool all_finite() const { return finite.load(); }

private:
    void run()
    {
        const auto input = test_signal (2, block, 48000.0);
        std::vector<std::vector<float>> out (2, std::vector<float> ((size_t) block));
        const float* in[] = { input.channels[0].data(), input.channels[1].data() };
        float* outs[] = { out[0].data(), out[1].data() };
        while (running)
        {
            for (auto* p : plugins)
            {
                if (p->process_block (block, in, 2, in, 2, outs, 2, nullptr) != Steinberg::kResultOk)
                    finite = false;
                for (const auto& channel : out)
                    if (! std::all_of (channel.begin(), channel.end(), [] (float v) { return std::isfinite (v); }))
                        finite = false;
            }
            ++done;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    std::vector<Loaded_Plugin*> plugins;
    int block;
    std::atomic<bool> running { true };
    std::atomic<int> done { 0 };
    std::atomic<bool> finite { true };
    std::thread thread;
};

} // namespace host_test

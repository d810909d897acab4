// The editor's idle cost as a user sees it: the bundle loaded through the
// console host, its editor open in a real X11 window, audio processed in
// real time on another thread, the pointer still. Reports the process's CPU
// beyond the audio thread, in percent of one core.
//
// Also the audio thread's own cost per stereo sample, with the full chain
// on, once with the editor open and once with it closed: an open editor must
// not move it.
//
// usage: solvane_editor_idle_cpu [--scale S] [--seconds N] [--bundle PATH]
// (needs an X display: run it under cmake/with_display.sh)

#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "vst3_host.h"

using namespace vst3_host;
using namespace std::chrono;

namespace
{
double process_cpu_seconds()
{
    rusage u {};
    getrusage (RUSAGE_SELF, &u);
    return (double) u.ru_utime.tv_sec + u.ru_utime.tv_usec * 1e-6 + (double) u.ru_stime.tv_sec + u.ru_stime.tv_usec * 1e-6;
}

double thread_cpu_seconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + t.tv_nsec * 1e-9;
}
} // namespace

int main (int argc, char** argv)
{
    double scale = 0.4, seconds = 10.0;
    std::string bundle = SOLVANE_VST3_BUNDLE;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--scale") == 0)
            scale = std::atof (argv[i + 1]);
        else if (std::strcmp (argv[i], "--seconds") == 0)
            seconds = std::atof (argv[i + 1]);
        else if (std::strcmp (argv[i], "--bundle") == 0)
            bundle = argv[i + 1];
    }

    std::string error;
    auto module = Vst3_Module::load (bundle, &error);
    if (module == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", bundle.c_str(), error.c_str());
        return 1;
    }
    auto plugin = Loaded_Plugin::create (module, &error);
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    if (plugin == nullptr || ! plugin->prepare (rate, block, &error))
    {
        std::fprintf (stderr, "cannot start the plug-in: %s\n", error.c_str());
        return 1;
    }

    // The whole chain: both equalisers with every band, compressor, gate,
    // distortion.
    {
        std::vector<Param_Point> settings;
        auto add = [&] (const std::string& assignment) {
            if (auto p = plugin->parse_param_assignment (assignment, &error))
                settings.push_back (*p);
        };
        for (const char* m : { "eqtop", "eqbot" })
        {
            add (std::string (m) + "enabled=1");
            for (int b = 1; b <= 6; ++b)
                add (std::string (m) + std::to_string (b) + "enabled=1");
        }
        add ("gateenabled=1");
        add ("distortion enabled=1");
        Audio silence = Audio::silence (2, block, rate), out;
        Process_Settings once;
        once.block_size = block;
        plugin->process (silence, nullptr, settings, once, out, nullptr, &error);
    }

    struct Run
    {
        double wall = 0.0, process_cpu = 0.0, audio_cpu = 0.0, audio_ns_per_sample = 0.0;
        View_Size window {};
    };

    auto run = [&] (bool with_editor) {
        Run result;
        std::unique_ptr<Plug_View_Host> view;
        if (with_editor)
        {
            view = std::make_unique<Plug_View_Host> (*plugin);
            if (! view->open (&error))
            {
                std::fprintf (stderr, "cannot open the editor: %s\n", error.c_str());
                std::exit (1);
            }
            const int width = (int) (2199.0 * scale + 0.001);
            if (const auto set = view->request_resize ({ width, 2017 }, &error))
                result.window = *set;
            view->pump (milliseconds (500));
        }

        // Audio in real time: one block every 512 / 48000 s.
        std::atomic<bool> running { true };
        std::thread audio ([&] {
            std::vector<float> in (block), side (block), l (block), r (block);
            for (int i = 0; i < block; ++i)
                in[(size_t) i] = 0.25f * std::sin (0.05f * (float) i);
            const float* ins[] { in.data(), in.data() };
            const float* sides[] { side.data(), side.data() };
            float* outs[] { l.data(), r.data() };
            const double start = thread_cpu_seconds();
            double in_process = 0.0;
            long samples = 0;
            auto next = steady_clock::now();
            const auto period = duration_cast<steady_clock::duration> (duration<double> (block / rate));
            while (running.load())
            {
                const double t0 = thread_cpu_seconds();
                plugin->process_block (block, ins, 2, sides, 2, outs, 2, nullptr);
                in_process += thread_cpu_seconds() - t0;
                samples += block;
                next += period;
                std::this_thread::sleep_until (next);
            }
            result.audio_cpu = thread_cpu_seconds() - start;
            result.audio_ns_per_sample = samples > 0 ? 1e9 * in_process / (double) samples : 0.0;
        });

        const double cpu_start = process_cpu_seconds();
        const auto wall_start = steady_clock::now();
        const auto length = duration_cast<milliseconds> (duration<double> (seconds));
        if (view != nullptr)
            view->pump (length);
        else
            std::this_thread::sleep_for (length);
        result.wall = duration<double> (steady_clock::now() - wall_start).count();
        running.store (false);
        audio.join();
        result.process_cpu = process_cpu_seconds() - cpu_start;
        if (view != nullptr)
            view->close();
        return result;
    };

    const auto closed = run (false);
    const auto open = run (true);
    std::printf ("editor scale %.2f (window %d x %d), %.1f s with audio running\n", scale, open.window.width, open.window.height, open.wall);
    std::printf ("  process CPU %.1f %% of one core, audio thread %.1f %%, beyond the audio thread %.1f %%\n",
                 100.0 * open.process_cpu / open.wall, 100.0 * open.audio_cpu / open.wall,
                 100.0 * (open.process_cpu - open.audio_cpu) / open.wall);
    std::printf ("  audio thread: %.1f ns per stereo sample with the editor open, %.1f with it closed\n", open.audio_ns_per_sample,
                 closed.audio_ns_per_sample);
    plugin->release();
    return 0;
}

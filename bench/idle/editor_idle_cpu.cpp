// The editor's idle cost as a user sees it: the bundle loaded through the
// console host, its editor open in a real X11 window, audio processed in
// real time on another thread, the pointer still. Reports the process's CPU
// beyond the audio thread, in percent of one core.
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

    Plug_View_Host view (*plugin);
    if (! view.open (&error))
    {
        std::fprintf (stderr, "cannot open the editor: %s\n", error.c_str());
        return 1;
    }
    const int width = (int) (2199.0 * scale + 0.001);
    const auto set = view.request_resize ({ width, 2017 }, &error);
    view.pump (milliseconds (500));

    // Audio in real time: one block every 512 / 48000 s.
    std::atomic<bool> running { true };
    double audio_cpu = 0.0;
    std::thread audio ([&] {
        std::vector<float> in (block), side (block), l (block), r (block);
        for (int i = 0; i < block; ++i)
            in[(size_t) i] = 0.25f * std::sin (0.05f * (float) i);
        const float* ins[] { in.data(), in.data() };
        const float* sides[] { side.data(), side.data() };
        float* outs[] { l.data(), r.data() };
        const double start = thread_cpu_seconds();
        auto next = steady_clock::now();
        const auto period = duration_cast<steady_clock::duration> (duration<double> (block / rate));
        while (running.load())
        {
            plugin->process_block (block, ins, 2, sides, 2, outs, 2, nullptr);
            next += period;
            std::this_thread::sleep_until (next);
        }
        audio_cpu = thread_cpu_seconds() - start;
    });

    const double cpu_start = process_cpu_seconds();
    const auto wall_start = steady_clock::now();
    view.pump (duration_cast<milliseconds> (duration<double> (seconds)));
    const double wall = duration<double> (steady_clock::now() - wall_start).count();
    running.store (false);
    audio.join();
    const double cpu = process_cpu_seconds() - cpu_start;

    const double editor_percent = 100.0 * (cpu - audio_cpu) / wall;
    std::printf ("editor scale %.2f (window %d x %d), %.1f s with audio running\n", scale, set ? set->width : -1,
                 set ? set->height : -1, wall);
    std::printf ("  process CPU %.1f %% of one core, audio thread %.1f %%, beyond the audio thread %.1f %%\n",
                 100.0 * cpu / wall, 100.0 * audio_cpu / wall, editor_percent);
    view.close();
    plugin->release();
    return 0;
}

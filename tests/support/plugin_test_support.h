// The built bundle as the host tests load it: one module for the test
// binary, instances of it, parameters by the plug-in's own IDs, and a test
// signal. SOLVANE_VST3_BUNDLE names the bundle.
#pragma once

#include "vst3_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace host_test
{
using namespace vst3_host;

inline constexpr int32 timeout_ms = 5000;

// One module for the whole test binary, as a DAW keeps a loaded bundle.
inline std::shared_ptr<Vst3_Module> shared_module()
{
    static std::shared_ptr<Vst3_Module> module = [] {
        std::string error;
        auto m = Vst3_Module::load (SOLVANE_VST3_BUNDLE, &error);
        if (m == nullptr)
            ADD_FAILURE() << "cannot load " << SOLVANE_VST3_BUNDLE << ": " << error;
        return m;
    }();
    return module;
}

inline std::unique_ptr<Loaded_Plugin> make_plugin (Loaded_Plugin::Options options = {})
{
    auto module = shared_module();
    if (module == nullptr)
        return nullptr;
    std::string error;
    auto plugin = Loaded_Plugin::create (module, options, &error);
    if (plugin == nullptr)
        ADD_FAILURE() << "cannot create the plug-in: " << error;
    return plugin;
}

// Looks a parameter up by the plug-in's own string ID and fails the test when absent.
inline Param_Info param (const Loaded_Plugin& plugin, const std::string& id)
{
    std::string error;
    const auto p = plugin.find_parameter (id, &error);
    if (! p)
    {
        ADD_FAILURE() << error;
        return {};
    }
    return *p;
}

inline Param_Point change (const Loaded_Plugin& plugin, const std::string& id, const std::string& text, int64_t sample = 0)
{
    std::string error;
    const auto p = plugin.parse_param_assignment (id + "=" + text, &error);
    if (! p)
    {
        ADD_FAILURE() << error;
        return {};
    }
    auto point = *p;
    point.sample = sample;
    return point;
}

// Two different, band-limited channels well below full scale, with a step and an
// impulse so that gain, delay, channel order and block seams all show.
inline Audio test_signal (int channels, int64_t length, double rate)
{
    auto audio = Audio::silence (channels, length, rate);
    for (int c = 0; c < channels; ++c)
        for (int64_t i = 0; i < length; ++i)
        {
            const double t = (double) i / rate;
            double v = c == 0 ? 0.25 * std::sin (2.0 * M_PI * 997.0 * t) + 0.05 * std::sin (2.0 * M_PI * 61.0 * t)
                              : 0.2 * std::sin (2.0 * M_PI * 3001.0 * t + 0.5) - 0.07;
            if (i == length / 3)
                v += 0.3;
            audio.channels[(size_t) c][(size_t) i] = (float) v;
        }
    return audio;
}

inline float max_abs_difference (const std::vector<float>& a, const std::vector<float>& b, size_t from = 0)
{
    float worst = a.size() == b.size() ? 0.0f : INFINITY;
    for (size_t i = from; i < std::min (a.size(), b.size()); ++i)
        worst = std::max (worst, std::abs (a[i] - b[i]));
    return worst;
}

} // namespace host_test

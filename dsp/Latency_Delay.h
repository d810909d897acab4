#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

// A fixed delay that keeps paths around the oversampled chain aligned with
// it, so the output does not move in time when the chain is switched off or
// cross-faded.
class Latency_Delay
{
public:
    void prepare (int max_delay)
    {
        length = juce::jmax (1, max_delay + 1);
        for (auto& line : lines)
            line.assign ((size_t) length, 0.0f);
        write_pos = 0;
    }

    void reset() noexcept
    {
        for (auto& line : lines)
            std::fill (line.begin(), line.end(), 0.0f);
    }

    void set_delay (int samples) noexcept { delay = juce::jlimit (0, length - 1, samples); }
    int get_delay() const noexcept { return delay; }

    // Writes `src` into the line and `dst` receives the signal `delay` samples
    // earlier; src and dst may be the same.
    void process (int channel, const float* src, float* dst, int n, bool advance_position) noexcept
    {
        auto& line = lines[(size_t) channel];
        int w = write_pos;
        for (int i = 0; i < n; ++i)
        {
            line[(size_t) w] = src[i];
            int r = w - delay;
            if (r < 0)
                r += length;
            dst[i] = line[(size_t) r];
            if (++w == length)
                w = 0;
        }
        if (advance_position)
            write_pos = w;
    }

    // Keeps the line's history current while no delayed output is needed, so
    // that switching the delay in never plays stale samples.
    void push (int channel, const float* src, int n, bool advance_position) noexcept
    {
        auto& line = lines[(size_t) channel];
        int w = write_pos;
        for (int i = 0; i < n; ++i)
        {
            line[(size_t) w] = src[i];
            if (++w == length)
                w = 0;
        }
        if (advance_position)
            write_pos = w;
    }

private:
    std::vector<float> lines[2];
    int length = 1;
    int write_pos = 0;
    int delay = 0;
};

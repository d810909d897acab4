#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "dsp/Vector_Ops.h"

// Hands the editor's analyser a window of the latest 2048 mono samples every
// `hop` samples. `data_ready` is the only synchronisation of `fft_data`: the
// audio thread fills it only while the flag is clear and sets it with release
// order; the editor reads it after an acquire load sees the flag and clears
// the flag with release order when done.
class FFT_Fifo
{
public:
    static constexpr int fft_order = 11;
    static constexpr int fft_size = 1 << fft_order;

    FFT_Fifo()
        : fft (fft_order)
    {
        window.resize (fft_size);
        double sum = 0.0;
        for (int i = 0; i < fft_size; ++i)
            sum += 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (fft_size - 1));
        const double scale = fft_size / sum;
        for (int i = 0; i < fft_size; ++i)
            window.set (i, (float) ((0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (fft_size - 1))) * scale));
        std::fill (std::begin (fifo), std::end (fifo), 0.0f);
        std::fill (std::begin (fft_data), std::end (fft_data), 0.0f);
    }

    // Sizes the mono scratch for the largest block (reallocates only when
    // the size changes).
    void prepare (int max_block)
    {
        if (mono.getNumChannels() != 1 || mono.getNumSamples() != max_block)
            mono.setSize (1, std::max (0, max_block));
        mono.clear();
    }

    // Feeds (left + right) / 2 of a block; `right` may be null for a mono block.
    void push (const float* left, const float* right, int n) noexcept
    {
        const int chunk = mono.getNumSamples();
        if (chunk <= 0)
        {
            for (int i = 0; i < n; ++i)
            {
                const float s = right != nullptr ? (left[i] + right[i]) * 0.5f : left[i];
                write (&s, 1);
            }
            return;
        }
        float* m = mono.getWritePointer (0);
        for (int start = 0; start < n; start += chunk)
        {
            const int k = std::min (chunk, n - start);
            if (right != nullptr)
            {
                vec::scale (m, left + start, 0.5f, k);
                vec::scale_add (m, right + start, 0.5f, k);
            }
            else
            {
                vec::copy (m, left + start, k);
            }
            write (m, k);
        }
    }

    juce::dsp::FFT fft;
    juce::Array<float> window;
    float fifo[fft_size];
    float fft_data[2 * fft_size];
    int write_index = 0;
    std::atomic<bool> data_ready { false };
    juce::AudioBuffer<float> mono;
    int hop = 256;

private:
    void write (const float* s, int n) noexcept
    {
        const int h = juce::jlimit (1, fft_size - 1, hop);
        int i = 0;
        while (i < n)
        {
            if (write_index >= fft_size)
            {
                if (! data_ready.load (std::memory_order_acquire))
                {
                    std::fill (fft_data + fft_size, fft_data + 2 * fft_size, 0.0f);
                    std::memcpy (fft_data, fifo, sizeof (fifo));
                    data_ready.store (true, std::memory_order_release);
                }
                std::memmove (fifo, fifo + h, sizeof (float) * (size_t) (fft_size - h));
                write_index = fft_size - h;
            }
            const int k = std::min (n - i, fft_size - write_index);
            std::memcpy (fifo + write_index, s + i, sizeof (float) * (size_t) k);
            write_index += k;
            i += k;
        }
    }
};

/*
 * Keeps a smoothed spectrum trace for the equaliser display and paints it as a grey line. Each
 * draw first updates the stored points, from a new window of samples if there is one and otherwise
 * by letting them sink, then builds a path from them. The points persist between draws, so the
 * smoothing depends on how often the panel is painted.
 */
#include "panels/eq/EQ_Control_Module.h"

#include <cmath>
#include <limits>

#include "dsp/Vector_Ops.h"
#include "editor/Editor_Children.h"
#include "panels/Paint_Helpers.h"
#include "processor/Processor_Info.h"

namespace
{
constexpr int num_points = 1025;
} // namespace

bool EQ_Control_Module::update_analyser_points (const Frame& f)
{
    auto& points = analyser_points;
    if ((int) points.size() != num_points)
        points.resize ((size_t) num_points, { 0.0f, 1136.5f });

    auto& fifo = f.info->spectrum_fifos[f.module];
    const float decay = analyser_decay;
    if (! fifo.data_ready.load (std::memory_order_acquire))
    {
        // No new window: the trace sinks, without a floor.
        const float drop = 40.0f * f.R;
        for (auto& p : points)
        {
            // The net movement is drop * (1 - decay): with R = 1 and a decay of 0.9 the point
            // falls 4 pixels per call. x stays where the last window put it.
            const float t = p.y + drop;
            p.y = t + (p.y - t) * decay;
        }
        return false;
    }

    const int n = juce::jmin (fifo.window.size(), FFT_Fifo::fft_size);
    vec::multiply (fifo.fft_data, fifo.window.getRawDataPointer(), n);
    // Bins above 1024 are never read.
    fifo.fft.performFrequencyOnlyForwardTransform (fifo.fft_data, true);

    const auto& A = f.A;
    const float B = f.B;
    const float bin_hz = (float) f.fs * (1.0f / 2048.0f);
    const float w = A.getWidth();
    for (int i = 0; i < num_points; ++i)
    {
        const float freq = (float) i * bin_hz;
        const float x = f.x_of_freq (freq);
        // Tilted by 48 dB across the display, rising to the right.
        const float tilt = w > 0.0f ? (x - A.getX()) * 48.0f / w - 24.0f : -24.0f;
        const float gt = tilt > -100.0f ? std::pow (10.0f, tilt / 20.0f) : 0.0f;
        const float m = gt * fifo.fft_data[i] * analyser_magnitude_scale;
        float level = m > 0.0f ? 20.0f * std::log10 (m) : -100.0f;
        if (! (level > -100.0f))
            level = -100.0f;
        // -90 dB lands on the bottom edge B and -26 dB on the 0 dB line, so the -100 dB floor lies
        // a little below B.
        const float target = B + (level + 90.0f) * (f.y0db - B) / 64.0f;
        auto& p = points[(size_t) i];
        p.x = x;
        // Smaller y is louder: a rise is taken at once, a fall closes only part of the distance
        // per window.
        p.y = p.y < target ? target + (p.y - target) * decay : target;
    }
    // Cleared last, because the buffer was windowed and transformed in place and is read up to
    // here.
    fifo.data_ready.store (false, std::memory_order_release);
    return true;
}

void EQ_Control_Module::draw_analyser (juce::Graphics& g, const Frame& f)
{
    update_analyser_points (f);

    auto& path = work.line;
    path.clear();
    const auto& points = analyser_points;
    path.startNewSubPath (points[0]);
    float last_x = points[0].x;
    bool any = false;
    const float gap = 5.0f * f.R;
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i].x - last_x >= gap)
        {
            path.lineTo (points[i]);
            last_x = points[i].x;
            any = true;
        }
    // Until the first window all points share x = 0, so no gap is reached and nothing is drawn.
    if (! any)
        return;

    const auto rounded = path.createPathWithRoundedCorners (std::numeric_limits<float>::max());
    g.setColour (juce::Colour ((juce::uint32) ((juce::uint32) f.alpha_byte << 24) | 0x808080u));
    work.stroked.clear();
    juce::PathStrokeType (4.0f * f.u, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (work.stroked, rounded);
    fill_path_in_bounds (g, work.stroked);
}

/*
 * Saturates a stereo block in place, sample by sample, through a clamp, a polarity-dependent
 * curve, a power series and a direction-dependent stage. processReplacing derives one Shape per
 * block from the tube amount and the rate, then passes it to shape_sample for both channels. Each
 * channel keeps its own histories and dither state between blocks, so blocks must arrive in signal
 * order.
 */
#include "dsp/Tube_Processor.h"

#include "dsp/Dither.h"

#include <cmath>
#include <cstring>

namespace
{
using namespace dither;

struct Shape
{
    int power;         // P
    double gain_scale; // 1 / (P + 1)
    double out_scale;  // 1 / P + 1
    bool averaging;
};

inline double shape_sample (double x, const Shape& sh, double& prev_in, double& prev_mid, double& prev) noexcept
{
    if (sh.averaging)
    {
        const double raw = x;
        x = (x + prev_in) * 0.5;
        prev_in = raw;
    }

    // Softening whose curvature differs for the two polarities.
    x = x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
    const double p = static_cast<double> (sh.power);
    const double t = x / p;
    // With p = 1, t = 0.25 gives f = 0.5 and x = 0.242, while t = -0.25 gives f = 1.5 and x =
    // -0.227.
    const double f = t >= 0.0 ? 1.0 - std::sqrt (t) : 1.0 + std::sqrt (-t);
    x = p * (t - 0.25 * t * std::fabs (t) * f);

    // Odd power series.
    const double ax = std::fabs (x);
    // Starting at ax makes the result the power P + 1; the sign is restored afterwards because an
    // even exponent would lose it.
    double z = ax;
    for (int k = 0; k < sh.power; ++k)
        z *= ax;
    if (x < 0.0)
        z = -z;
    // The two scales cancel at full level: for P = 5, 1.2 * (1 - 1/6) = 1.
    x = sh.out_scale * (x - sh.gain_scale * z);

    if (sh.averaging)
    {
        const double before = x;
        x = (x + prev_mid) * 0.5;
        prev_mid = before;
    }

    // Falling signals are bent harder than rising ones.
    double v = sh.averaging ? (x + prev) * 0.5 : x;
    const double d = prev - x;
    const double r = d > 0.0 ? std::sqrt (d) : -std::sqrt (-d);
    v = v - v * std::fabs (v) * (1.0 + 0.5 * r) * sh.gain_scale;
    // Stores the value from before the bend, so the next slope is measured on this stage's input.
    prev = x;

    if (v < -0.52)
        return -1.0;
    return (v < 0.52 ? v : 0.52) * 1.923076923076923;
}
} // namespace

Tube_Processor::Tube_Processor()
{
    reset (17u, 31u);
}

// Also discards an amount set earlier, so set_tube_amount has to follow a reset.
void Tube_Processor::reset (std::uint32_t seed_l, std::uint32_t seed_r)
{
    prev_in_l = prev_in_r = 0.0;
    prev_mid_l = prev_mid_r = 0.0;
    prev_l = prev_r = 0.0;
    tube_amount = 0.5f;
    fpd_l = seed_l != 0 ? seed_l : 1u;
    fpd_r = seed_r != 0 ? seed_r : 1u;
}

void Tube_Processor::processReplacing (const juce::dsp::AudioBlock<float>& block)
{
    const auto num_samples = block.getNumSamples();
    float *left = nullptr, *right = nullptr;
    if (! stereo_channels (block, left, right))
        return;

    Shape shape;
    // Truncates to 10 at amount 0, 5 at 0.5 (from 5.5) and 1 at amount 1, so the divisions by
    // power stay defined.
    shape.power = static_cast<int> ((1.0 - static_cast<double> (tube_amount)) * 9.0 + 1.0);
    shape.gain_scale = 1.0 / (shape.power + 1.0);
    shape.out_scale = 1.0 / shape.power + 1.0;
    shape.averaging = overallscale > 1.9;

    for (size_t i = 0; i < num_samples; ++i)
    {
        // Both inputs are read before either output is written, as left and right may be the same
        // pointer.
        double xl = condition_input (left[i], fpd_l);
        double xr = condition_input (right[i], fpd_r);

        xl = shape_sample (xl, shape, prev_in_l, prev_mid_l, prev_l);
        xr = shape_sample (xr, shape, prev_in_r, prev_mid_r, prev_r);

        xl = add_dither (xl, fpd_l);
        xr = add_dither (xr, fpd_r);

        // Right first: on a mono block the left result is the one kept.
        right[i] = static_cast<float> (xr);
        left[i] = static_cast<float> (xl);
    }
}

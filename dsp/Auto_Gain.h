#pragma once

#include <algorithm>

#include "dsp/Filter_Design.h"

// Trapezoid refinement over [0, 1] runs up to level 11 (2048 intervals).
// Its points, in the order the refinement first needs them: 0, 1, 1/2, then
// for each level L from 2 the odd multiples of 2^-L in ascending order, so
// each level's new points are one contiguous run (level L: points
// 2^(L-1) + 1 to 2^L).
constexpr int TRAPEZOID_MAX_LEVEL = 11;
constexpr int TRAPEZOID_POINTS = (1 << TRAPEZOID_MAX_LEVEL) + 1;
// Points per batch: the stack buffers of a batch stay small.
constexpr int TRAPEZOID_CHUNK = 128;

inline double trapezoid_point (int p) noexcept
{
    if (p < 2)
        return (double) p;
    int level = 1;
    while ((1 << level) < p)
        ++level;
    const int j = 2 * (p - (1 << (level - 1)) - 1) + 1;
    return j * (1.0 / (1 << level));
}

// Mean of y over [0, 1] by repeated trapezoid refinement: levels 2 to 4
// always run, then refinement stops once two levels agree within 1e-6 of the
// mean of |y|, and never goes beyond 2048 intervals. y comes in runs:
// `batch (first, count, out)` writes y at the points first to
// first + count - 1 to out, count at most TRAPEZOID_CHUNK. `evaluations`,
// when given, receives the number of values used. Sums run in point order.
template <typename B>
double trapezoid_mean_batched (const B& batch, int* evaluations = nullptr)
{
    // Levels 2 to 4 always run: their points come with the first three.
    constexpr int always = 17;
    static_assert (TRAPEZOID_CHUNK >= always, "");
    double v[TRAPEZOID_CHUNK];
    batch (0, always, v);
    const double y0 = v[0], y1 = v[1], ym = v[2];
    int calls = 3;
    double t = (y0 + y1) * 0.5;
    double s = (std::abs (y0) + std::abs (y1)) * 0.5;
    const double t1 = t * 0.5 + ym * 0.5;
    s = s * 0.5 + std::abs (ym) * 0.5;
    double d = std::abs (t - t1);
    t = t1;

    for (int level = 2;; ++level)
    {
        if (level >= 5 && (level > TRAPEZOID_MAX_LEVEL || d <= 1e-6 * s))
            break;
        const int n = 1 << level;
        const double h = 1.0 / n;
        const int first = n / 2 + 1, count = n / 2;
        double sum = 0.0, abs_sum = 0.0;
        for (int done = 0; done < count; done += TRAPEZOID_CHUNK)
        {
            const int m = std::min (TRAPEZOID_CHUNK, count - done);
            const double* u = v + first;
            if (first + count > always)
            {
                batch (first + done, m, v);
                u = v;
            }
            for (int i = 0; i < m; ++i)
            {
                sum += u[i];
                abs_sum += std::abs (u[i]);
            }
        }
        calls += count;
        const double next = t * 0.5 + h * sum;
        s = s * 0.5 + h * abs_sum;
        d = std::abs (next - t);
        t = next;
    }
    if (evaluations != nullptr)
        *evaluations = calls;
    return t;
}

// The same for a function evaluated point by point.
template <typename F>
double trapezoid_mean (const F& y, int* evaluations = nullptr)
{
    return trapezoid_mean_batched (
        [&y] (int first, int count, double* out) {
            for (int i = 0; i < count; ++i)
                out[i] = y (trapezoid_point (first + i));
        },
        evaluations);
}

// Mean of a band's analogue response over the logarithmic axis from 20 Hz to
// 20 kHz, by trapezoid refinement (16 to 2048 intervals). For a 24 dB cut `q`
// is a band Q: the product of its two stages is integrated. `evaluations`,
// when given, receives the number of response values used.
double auto_gain_mean (float gain, float freq, float q, int shape, double rate, int* evaluations = nullptr);

// Compensation factor for a band with the given mean response: boosts are
// undone by the square root of the inverse mean, cuts by its power 0.6, and
// cut filters count with only part of their attenuation in dB.
float auto_gain_factor (double mean, int shape);

// The band's auto-gain factor at the working rate.
float calc_auto_gain (const float& gain, const float& freq, const float& q, const int& shape, double rate);

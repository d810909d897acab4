#pragma once

#include "dsp/Filter_Design.h"

// Mean of y over [0, 1] by repeated trapezoid refinement: levels 2 to 4
// always run, then refinement stops once two levels agree within 1e-6 of the
// mean of |y|, and never goes beyond 2048 intervals. `evaluations`, when
// given, receives the number of calls of y.
template <typename F>
double trapezoid_mean (const F& y, int* evaluations = nullptr)
{
    const double y0 = y (0.0), y1 = y (1.0), ym = y (0.5);
    int calls = 3;
    double t = (y0 + y1) * 0.5;
    double s = (std::abs (y0) + std::abs (y1)) * 0.5;
    const double t1 = t * 0.5 + ym * 0.5;
    s = s * 0.5 + std::abs (ym) * 0.5;
    double d = std::abs (t - t1);
    t = t1;

    for (int level = 2;; ++level)
    {
        if (level >= 5 && (level > 11 || d <= 1e-6 * s))
            break;
        const int n = 1 << level;
        const double h = 1.0 / n;
        double sum = 0.0, abs_sum = 0.0;
        for (int j = 1; j < n; j += 2)
        {
            const double v = y (j * h);
            sum += v;
            abs_sum += std::abs (v);
        }
        calls += n / 2;
        const double next = t * 0.5 + h * sum;
        s = s * 0.5 + h * abs_sum;
        d = std::abs (next - t);
        t = next;
    }
    if (evaluations != nullptr)
        *evaluations = calls;
    return t;
}

// Mean of a band's analogue response over the logarithmic axis from 20 Hz to
// 20 kHz, by trapezoid refinement (16 to 2048 intervals). For a 24 dB cut `q`
// is a band Q: the product of its two stages is integrated.
double auto_gain_mean (float gain, float freq, float q, int shape, double rate);

// Compensation factor for a band with the given mean response: boosts are
// undone by the square root of the inverse mean, cuts by its power 0.6, and
// cut filters count with only part of their attenuation in dB.
float auto_gain_factor (double mean, int shape);

// The band's auto-gain factor at the working rate.
float calc_auto_gain (const float& gain, const float& freq, const float& q, const int& shape, double rate);

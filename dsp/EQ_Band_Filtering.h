// Filtering a run of samples through a band's sections, with the same
// sections for every sample or each sample's own; shared by the steady and
// the gliding runs.
#pragma once

#include "dsp/EQ_Parameters.h"
#include "dsp/Glide_Design.h"

namespace EQ_Filtering
{
// The sections a run of samples is filtered with: the same for every sample,
// or each sample's own.
struct Fixed_Section
{
    const Biquad_Coefficients* c;
    double b0 (int) const noexcept { return c->b0; }
    double b1 (int) const noexcept { return c->b1; }
    double b2 (int) const noexcept { return c->b2; }
    double a1 (int) const noexcept { return c->a1; }
    double a2 (int) const noexcept { return c->a2; }
};

struct Sample_Sections
{
    const Glide_Design::Run* r;
    double b0 (int j) const noexcept { return r->b0[j]; }
    double b1 (int j) const noexcept { return r->b1[j]; }
    double b2 (int j) const noexcept { return r->b2[j]; }
    double a1 (int j) const noexcept { return r->a1[j]; }
    double a2 (int j) const noexcept { return r->a2[j]; }
};

// What a filtered sample becomes: itself, or, while the band fades, a blend
// of it and the input.
struct Unfaded
{
    float operator() (int, float, float y) const noexcept { return y; }
};

struct Faded
{
    const float* fades;
    const bool* blend;
    float operator() (int j, float in, float y) const noexcept { return blend[j] ? in + fades[j] * (y - in) : y; }
};

// Sample j through one section, the arithmetic of Biquad::process.
template <typename S>
inline double section (const S& c, int j, double x, double& s1, double& s2) noexcept
{
    const double y = c.b0 (j) * x + s1;
    s1 = c.b1 (j) * x - c.a1 (j) * y + s2;
    s2 = c.b2 (j) * x - c.a2 (j) * y;
    return y;
}

// Stage 1 (and stage 2) of one channel.
template <bool Two, typename S, typename Out>
void filter_channel (Biquad& a, Biquad& b, const S& ca, const S& cb, float* x, int n, Out out) noexcept
{
    double a1 = a.s1, a2 = a.s2, b1 = b.s1, b2 = b.s2;
    for (int j = 0; j < n; ++j)
    {
        const float in = x[j];
        double y = section (ca, j, in, a1, a2);
        if (Two)
            y = section (cb, j, y, b1, b2);
        x[j] = out (j, in, (float) y);
    }
    a.s1 = a1;
    a.s2 = a2;
    if (Two)
    {
        b.s1 = b1;
        b.s2 = b2;
    }
}

// Both channels in one pass: their recursions are independent and overlap.
template <bool Two, typename S, typename Out>
void filter_pair (Band& band, const S (&c)[4], float* x0, float* x1, int n, Out out) noexcept
{
    double p1 = band.ch0_stage1.s1, p2 = band.ch0_stage1.s2, q1 = band.ch0_stage2.s1, q2 = band.ch0_stage2.s2;
    double r1 = band.ch1_stage1.s1, r2 = band.ch1_stage1.s2, s1 = band.ch1_stage2.s1, s2 = band.ch1_stage2.s2;
    for (int j = 0; j < n; ++j)
    {
        const float u = x0[j], v = x1[j];
        double yu = section (c[Band::slot_ch0_stage1], j, u, p1, p2);
        double yv = section (c[Band::slot_ch1_stage1], j, v, r1, r2);
        if (Two)
        {
            yu = section (c[Band::slot_ch0_stage2], j, yu, q1, q2);
            yv = section (c[Band::slot_ch1_stage2], j, yv, s1, s2);
        }
        x0[j] = out (j, u, (float) yu);
        x1[j] = out (j, v, (float) yv);
    }
    band.ch0_stage1.s1 = p1;
    band.ch0_stage1.s2 = p2;
    band.ch1_stage1.s1 = r1;
    band.ch1_stage1.s2 = r2;
    if (Two)
    {
        band.ch0_stage2.s1 = q1;
        band.ch0_stage2.s2 = q2;
        band.ch1_stage2.s1 = s1;
        band.ch1_stage2.s2 = s2;
    }
}

// The processed channels of a band over n samples (a null channel is not
// processed), with the sections of its four slots.
template <typename S, typename Out>
void filter_band (Band& band, const S (&c)[4], float* x0, float* x1, bool two, int n, Out out) noexcept
{
    if (x0 != nullptr && x1 != nullptr)
    {
        if (two)
            filter_pair<true> (band, c, x0, x1, n, out);
        else
            filter_pair<false> (band, c, x0, x1, n, out);
    }
    else if (x0 != nullptr)
    {
        if (two)
            filter_channel<true> (band.ch0_stage1, band.ch0_stage2, c[0], c[1], x0, n, out);
        else
            filter_channel<false> (band.ch0_stage1, band.ch0_stage2, c[0], c[1], x0, n, out);
    }
    else if (x1 != nullptr)
    {
        if (two)
            filter_channel<true> (band.ch1_stage1, band.ch1_stage2, c[2], c[3], x1, n, out);
        else
            filter_channel<false> (band.ch1_stage1, band.ch1_stage2, c[2], c[3], x1, n, out);
    }
}
} // namespace EQ_Filtering

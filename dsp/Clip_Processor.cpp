/*
 * Shapes a stereo block in place, sample by sample: low-pass, sine saturation, slew limit, second
 * low-pass, dither. The console type picks a row that sets both the slew threshold and the filter
 * cutoff, while the drive is turned into blend weights at the start of each block. Filter
 * coefficients are also worked out per block, but filter and slew histories carry over between
 * blocks, so blocks must arrive in order. Both low-passes are bypassed together when the cutoff is
 * too close to Nyquist or above it.
 */
#include "dsp/Clip_Processor.h"

#include "dsp/Dither.h"

#include <cmath>
#include <cstring>

namespace
{
using namespace dither;
constexpr double PHI_INVERSE = 0.6180339887498949;
constexpr double PHI_INVERSE_SQUARED = 0.381966011250105;

struct Console_Type
{
    double threshold;
    double cutoff;
};

constexpr Console_Type CONSOLE_TYPES[5] = {
    { 0.33362176, 28811.0 },
    { 0.59969536, 27216.0 },
    { 0.84934656, 23011.0 },
    { 0.149, 18544.0 },
    { 0.092, 19748.0 },
};


// Fills slots 0 to 6 only: f, q and five coefficients with unity gain at DC. Slots 7 to 10 hold
// the left history and 11 to 14 the right, so a redesign does not disturb the running filter.
inline void design_low_pass (double* bq, double f, double q) noexcept
{
    bq[0] = f;
    bq[1] = q;
    const double k = std::tan (M_PI * f);
    const double norm = 1.0 / (1.0 + k / q + k * k);
    bq[2] = k * k * norm;
    bq[3] = 2.0 * bq[2];
    bq[4] = bq[2];
    bq[5] = 2.0 * (k * k - 1.0) * norm;
    bq[6] = (1.0 - k / q + k * k) * norm;
}

// Direct form I; state at s[0..3] = x1, x2, y1, y2.
inline double run_biquad (const double* bq, double* s, double x) noexcept
{
    double y = bq[2] * x + bq[3] * s[0] + bq[4] * s[1] - bq[5] * s[2] - bq[6] * s[3];
    // Flushes a decaying tail to exact zero before it is fed back, where it would otherwise sink
    // into slow denormals.
    if (std::fabs (y) < 1.18e-37)
        y = 0.0;
    s[1] = s[0];
    s[0] = x;
    s[3] = s[2];
    s[2] = y;
    return y;
}

// c blends the input with the first shaper, then e blends that with a plain sine. For x = 0.5, c =
// 1, e = 0.5 the shapers give 0.611 and 0.707, and the result is 0.659.
inline double saturate (double x, double c, double e) noexcept
{
    const double s = x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
    const double p = std::sin (s * 1.57079633);
    const double k = s * 1.2533141373155;
    const double ak = std::fabs (k);
    // At zero the divisor becomes 1, so silence gives 0 instead of 0/0.
    const double q = std::sin (k * ak) / (ak == 0.0 ? 1.0 : ak);
    const double base = c < 1.0 ? x * (1.0 - c) + c * q : q;
    return base * (1.0 - e) + e * p;
}

// Golden-ratio slew predictor: an estimate beyond the threshold moves the
// output by exactly the threshold from the last value.
inline double limit_slew (double o, double threshold, double& h0, double& h1, double& h2) noexcept
{
    const double u = (o - h0) - PHI_INVERSE * (h0 - h1) + PHI_INVERSE_SQUARED * (h1 - h2);
    double y = o;
    if (u < -threshold)
        y = h0 - threshold;
    else if (u > threshold)
        y = h0 + threshold;
    h2 = h1;
    h1 = h0;
    // The two weights add up to 1, so an unlimited sample is stored as it is. From cleared
    // history, o = 1 with threshold 0.849 outputs 0.849 but stores 0.907.
    h0 = PHI_INVERSE_SQUARED * o + PHI_INVERSE * y;
    return y;
}
} // namespace

Clip_Processor::Clip_Processor()
{
    reset (17u, 31u);
}

void Clip_Processor::reset (std::uint32_t seed_l, std::uint32_t seed_r)
{
    fpd_l = seed_l != 0 ? seed_l : 1u;
    fpd_r = seed_r != 0 ? seed_r : 1u;
    h0_l = h1_l = h2_l = 0.0;
    h0_r = h1_r = h2_r = 0.0;
    for (auto& v : biquad_a)
        v = 0.0;
    for (auto& v : biquad_b)
        v = 0.0;
    console_type = 0.5f;
    drive = 0.75f;
    update_console_type();
}

void Clip_Processor::setParameter (int index, float value)
{
    // Parameters are 0..1; anything else keeps the current value.
    if (! (value >= 0.0f && value <= 1.0f))
        return;
    if (index == 0)
        console_type = value;
    else if (index == 1)
        drive = value;
    else
        return;
    update_console_type();
}

void Clip_Processor::update_console_type() noexcept
{
    // The factor just under 5 keeps a value of 1 in the last row (4.999 gives 4); the default 0.5
    // gives 2.4995, row 2.
    const double type = std::trunc (static_cast<double> (console_type) * 4.999);
    if (! (type >= 0.0 && type <= 4.0))
        return;
    const auto& row = CONSOLE_TYPES[static_cast<int> (type)];
    threshold = row.threshold;
    cutoff = row.cutoff;
}

bool Clip_Processor::filters_active() const noexcept
{
    // Must match the test in processReplacing. At 48 kHz a cutoff of 23011 gives 0.479 and the
    // filters run; 28811 gives 0.600 and they do not.
    return cutoff / sample_rate < 0.49999;
}

void Clip_Processor::processReplacing (const juce::dsp::AudioBlock<float>& block)
{
    const auto num_samples = block.getNumSamples();
    float *left = nullptr, *right = nullptr;
    if (! stereo_channels (block, left, right))
        return;

    const double f = cutoff / sample_rate;
    const bool filtered = f < 0.49999;
    if (filtered)
    {
        design_low_pass (biquad_a, f, 1.618033988749895);
        design_low_pass (biquad_b, f, PHI_INVERSE);
    }

    // The lower half of the drive range raises c from 0 to 1, the upper half then raises e: 0.25
    // gives c = 0.5, e = 0, and 0.75 gives c = 1, e = 0.5.
    const double d = 2.0 * static_cast<double> (drive);
    const double c = d < 1.0 ? d : 1.0;
    const double e = d - 1.0 > 0.0 ? d - 1.0 : 0.0;
    const double thr = threshold;

    for (size_t i = 0; i < num_samples; ++i)
    {
        // Both inputs are read before either output is written, since on a mono block the two
        // pointers share one channel.
        double xl = condition_input (left[i], fpd_l);
        double xr = condition_input (right[i], fpd_r);

        if (filtered)
        {
            xl = run_biquad (biquad_a, biquad_a + 7, xl);
            xr = run_biquad (biquad_a, biquad_a + 11, xr);
        }

        double yl = limit_slew (saturate (xl, c, e), thr, h0_l, h1_l, h2_l);
        double yr = limit_slew (saturate (xr, c, e), thr, h0_r, h1_r, h2_r);

        if (filtered)
        {
            yl = run_biquad (biquad_b, biquad_b + 7, yl);
            yr = run_biquad (biquad_b, biquad_b + 11, yr);
        }

        yl = add_dither (yl, fpd_l);
        yr = add_dither (yr, fpd_r);

        // Right first: on a mono block the left result is the one kept.
        right[i] = static_cast<float> (yr);
        left[i] = static_cast<float> (yl);
    }
}

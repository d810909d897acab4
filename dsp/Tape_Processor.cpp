#include "dsp/Tape_Processor.h"

#include "dsp/Dither.h"

#include <cmath>
#include <cstring>

namespace
{
using namespace dither;
constexpr double PHI = 1.618033988749895;
constexpr double TWO_PI = 6.283185307179586;
constexpr double HALF_PI = 1.57079633;

// Left and right run side by side in the two lanes of one SSE2 register;
// every lane operation is the IEEE double operation of the scalar code.
using v2d = double __attribute__ ((vector_size (16)));
using v2i = long long __attribute__ ((vector_size (16)));

inline v2i bits_of (v2d x) noexcept
{
    v2i r;
    std::memcpy (&r, &x, sizeof r);
    return r;
}

inline v2d from_bits (v2i x) noexcept
{
    v2d r;
    std::memcpy (&r, &x, sizeof r);
    return r;
}

constexpr long long SIGN_BIT = static_cast<long long> (0x8000000000000000ull);

inline v2d abs2 (v2d x) noexcept { return from_bits (bits_of (x) & ~SIGN_BIT); }
// The magnitude of m with the sign of s.
inline v2d copysign2 (v2d m, v2d s) noexcept { return from_bits ((bits_of (m) & ~SIGN_BIT) | (bits_of (s) & SIGN_BIT)); }

// Double-precision sine and cosine for the arguments this processor uses
// (|x| below 8), inline so that the six evaluations per sample pair need no
// library calls: Cody-Waite reduction by pi/2 with a 33-bit head, then the
// classic minimax kernels on [-pi/4, pi/4]. Within an ulp or two of
// std::sin / std::cos over that range (the tests check it).
struct Quadrant
{
    v2d r;
    v2i n; // quadrant in the low bits
};

inline Quadrant reduce_half_pi (v2d x) noexcept
{
    constexpr double TWO_OVER_PI = 6.36619772367581382433e-01;
    constexpr double PIO2_HEAD = 1.57079632673412561417e+00;
    constexpr double PIO2_TAIL = 6.07710050650619224932e-11;
    constexpr double ROUNDER = 6755399441055744.0; // 1.5 x 2^52: the nearest integer lands in the low bits
    const v2d t = x * TWO_OVER_PI + ROUNDER;
    const v2d k = t - ROUNDER;
    return { (x - k * PIO2_HEAD) - k * PIO2_TAIL, bits_of (t) };
}

inline v2d sin_kernel (v2d r) noexcept
{
    const v2d z = r * r;
    const v2d v = z * r;
    const v2d p = 8.33333333332248946124e-03
                  + z * (-1.98412698298579493134e-04
                         + z * (2.75573137070700676789e-06
                                + z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)));
    return r + v * (-1.66666666666666324348e-01 + z * p);
}

inline v2d cos_kernel (v2d r) noexcept
{
    const v2d z = r * r;
    const v2d p = z * (4.16666666666666019037e-02
                       + z * (-1.38888888888741095749e-03
                              + z * (2.48015872894767294178e-05
                                     + z * (-2.75573143513906633035e-07
                                            + z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
    const v2d hz = 0.5 * z;
    const v2d w = 1.0 - hz;
    return w + (((1.0 - w) - hz) + z * p);
}

// sin(n pi/2 + r): both kernels, and the quadrant picks one without a
// branch (audio crosses quadrant edges all the time).
inline v2d quadrant_sine (v2i n, v2d r) noexcept
{
    const v2i odd = -(n & 1);
    const v2i sign = (n & 2) << 62;
    const v2i picked = (bits_of (sin_kernel (r)) & ~odd) | (bits_of (cos_kernel (r)) & odd);
    return from_bits (picked ^ sign);
}

inline v2d sine (v2d x) noexcept
{
    const auto q = reduce_half_pi (x);
    return quadrant_sine (q.n, q.r);
}

// cos(x) = sin(x + pi/2): one quadrant further on.
inline v2d cosine (v2d x) noexcept
{
    const auto q = reduce_half_pi (x);
    return quadrant_sine (q.n + 1, q.r);
}

inline double sine (double x) noexcept
{
    return sine (v2d { x, x })[0];
}

inline void design_band_pass (double* bq, double f, double q) noexcept
{
    bq[0] = f;
    bq[1] = q;
    const double k = std::tan (M_PI * f);
    const double norm = 1.0 / (1.0 + k / q + k * k);
    bq[2] = (k / q) * norm;
    bq[3] = 0.0;
    bq[4] = -bq[2];
    bq[5] = 2.0 * (k * k - 1.0) * norm;
    bq[6] = (1.0 - k / q + k * k) * norm;
}

struct Band_Pass_Coefficients
{
    double a0, a1, a2, b1, b2;
};

// Transposed direct form II, both channels at once (lane 0 left).
inline v2d run_band_pass (const Band_Pass_Coefficients& c, v2d& s1, v2d& s2, v2d x) noexcept
{
    const v2d y = x * c.a0 + s1;
    s1 = s2 + x * c.a1 - y * c.b1;
    s2 = x * c.a2 - y * c.b2;
    return y;
}

struct Flutter
{
    double depth;
    double speed;
};

// One channel of the wow/flutter delay. The line was written at write_index
// already; reads stay inside the 1000-sample cycle for any offset up to 996.
inline double read_flutter (const double* line, int write_index, const Flutter& fl, double s, double& sweep,
                            double& next_max, std::uint32_t& fpd, double other_phase) noexcept
{
    sweep += next_max * fl.speed;
    if (sweep > TWO_PI)
    {
        sweep -= TWO_PI;
        const double a = static_cast<double> (fpd) / 4294967295.0 * 0.74 + 0.24;
        xorshift (fpd);
        const double b = static_cast<double> (fpd) / 4294967295.0 * 0.74 + 0.24;
        const double m = sine (other_phase);
        next_max = std::fabs (a - m) < std::fabs (b - m) ? a : b;
    }
    // The offset lies in 0..996 (depth is capped at 498); truncation is the
    // floor there, and the clamp keeps a broken value inside the lines.
    double off = fl.depth * s + fl.depth;
    if (! (off >= 0.0))
        off = 0.0;
    else if (off > 2.0 * Tape_Processor::MAX_FLUTTER_DEPTH)
        off = 2.0 * Tape_Processor::MAX_FLUTTER_DEPTH;
    const int whole = static_cast<int> (off);
    const double frac = off - whole;
    int i0 = write_index + whole;
    int i1 = i0 + 1;
    if (i0 >= Tape_Processor::DELAY_CYCLE)
        i0 -= Tape_Processor::DELAY_CYCLE;
    if (i1 >= Tape_Processor::DELAY_CYCLE)
        i1 -= Tape_Processor::DELAY_CYCLE;
    return line[i0] * (1.0 - frac) + line[i1] * frac;
}
} // namespace

double Tape_Processor::sine_of (double x) noexcept
{
    return sine (v2d { x, x })[0];
}

double Tape_Processor::cosine_of (double x) noexcept
{
    return cosine (v2d { x, x })[0];
}

Tape_Processor::Tape_Processor()
{
    reset (17u, 31u);
}

void Tape_Processor::reset (std::uint32_t seed_l, std::uint32_t seed_r)
{
    for (auto& v : delay_l)
        v = 0.0;
    for (auto& v : delay_r)
        v = 0.0;
    write_index = 0;
    sweep_l = sweep_r = M_PI;
    next_max_l = next_max_r = 0.5;
    for (auto& stage : bias_stages)
        stage = Bias_Stage {};
    enc_l = mid_l = enc_r = mid_r = 0.0;
    bump_l = bump_r = 0.0;
    for (auto& v : bump_a)
        v = 0.0;
    for (auto& v : bump_b)
        v = 0.0;
    p1 = p2 = p3 = p4 = p5 = p6 = p7 = 0.5f;
    p3 = 0.1f;
    fpd_l = seed_l != 0 ? seed_l : 1u;
    fpd_r = seed_r != 0 ? seed_r : 1u;
}

void Tape_Processor::setParameter (int index, float value)
{
    // Parameters are 0..1; anything else could drive the filters unstable.
    if (! (value >= 0.0f && value <= 1.0f))
        return;
    switch (index)
    {
        case 1: p1 = value; break;
        case 2: p2 = value; break;
        case 3: p3 = value; break;
        case 4: p4 = value; break;
        case 5: p5 = value; break;
        case 6: p6 = value; break;
        case 7: p7 = value; break;
        default: break;
    }
}

float Tape_Processor::get_parameter (int index) const noexcept
{
    switch (index)
    {
        case 1: return p1;
        case 2: return p2;
        case 3: return p3;
        case 4: return p4;
        case 5: return p5;
        case 6: return p6;
        case 7: return p7;
        default: return 0.0f;
    }
}

void Tape_Processor::processReplacing (const juce::dsp::AudioBlock<float>& block)
{
    const auto num_samples = block.getNumSamples();
    float *left = nullptr, *right = nullptr;
    if (! stereo_channels (block, left, right))
        return;

    const double o = overallscale;
    const double dp2 = p2, dp3 = p3, dp4 = p4, dp5 = p5, dp6 = p6, dp7 = p7;

    Flutter flutter;
    flutter.depth = std::fmin (o * std::pow (dp3, 6.0) * 50.0, MAX_FLUTTER_DEPTH);
    flutter.speed = dp4 * dp4 * dp4 * 0.02 / o;
    const bool flutter_on = flutter.depth > 0.0;

    const double bias = 2.0 * dp5 - 1.0;
    const bool bias_on = std::fabs (bias) > 0.001;
    const double under = bias > 0.0 ? 0.0 : bias * bias * bias * bias * 0.25 / o;
    const double over = (bias < 0.0 ? 1.0 : (1.0 - bias) * (1.0 - bias) * (1.0 - bias)) / o;
    for (int k = 0; k < 9; ++k)
        bias_stages[k].threshold = over * std::pow (PHI, static_cast<double> (8 - k));

    // Above 1 the one-pole split would ring or diverge (rates below about 30 kHz).
    const double enc_raw = (dp2 * 0.618 + 0.382) / o;
    const double mid_raw = std::sin (dp6 * M_PI) * 0.008 / o;
    const double enc_freq = enc_raw < 1.0 ? enc_raw : 1.0;
    const double mid_freq = mid_raw < 1.0 ? mid_raw : 1.0;
    const double bump_drive = dp6 * 0.1 / o;
    const double bump_mix = dp6 * 0.5;
    const double sqrt_o = std::sqrt (o);

    const double bump_f = (dp7 * dp7 * 175.0 + 25.0) / sample_rate;
    design_band_pass (bump_a, bump_f, 0.6180339887498949);
    design_band_pass (bump_b, bump_f * 0.9375, 0.6180339887498949);

    const Band_Pass_Coefficients bump_a_c { bump_a[2], bump_a[3], bump_a[4], bump_a[5], bump_a[6] };
    const Band_Pass_Coefficients bump_b_c { bump_b[2], bump_b[3], bump_b[4], bump_b[5], bump_b[6] };

    // State in locals for the loop, channel pairs in vector lanes.
    int wi = static_cast<unsigned> (write_index) > 999u ? 999 : write_index;
    double sw_l = sweep_l, sw_r = sweep_r, nm_l = next_max_l, nm_r = next_max_r;
    std::uint32_t g_l = fpd_l, g_r = fpd_r;
    v2d enc { enc_l, enc_r }, mid { mid_l, mid_r }, bump { bump_l, bump_r };
    v2d sa1 { bump_a[7], bump_a[9] }, sa2 { bump_a[8], bump_a[10] };
    v2d sb1 { bump_b[7], bump_b[9] }, sb2 { bump_b[8], bump_b[10] };
    const double bump_shape = 0.0618;
    v2d phase = sine (v2d { sw_l, sw_r });

    for (size_t i = 0; i < num_samples; ++i)
    {
        double xl = condition_input (left[i], g_l);
        double xr = condition_input (right[i], g_r);

        if (flutter_on)
        {
            delay_l[wi] = xl;
            xl = read_flutter (delay_l, wi, flutter, phase[0], sw_l, nm_l, g_l, sw_r + nm_r);
            delay_r[wi] = xr;
            xr = read_flutter (delay_r, wi, flutter, phase[1], sw_r, nm_r, g_r, sw_l + nm_l);
            // Counts down 999..0 and wraps before it can leave the lines.
            wi = wi > 0 ? wi - 1 : DELAY_CYCLE - 1;
            // The next sample's phases are known now; computing them here keeps
            // the sine off that sample's critical path.
            phase = sine (v2d { sw_l, sw_r });
        }

        if (bias_on)
        {
            for (auto& stage : bias_stages)
            {
                if (under > 0.0)
                {
                    const double prev_l = stage.g_l / 0.975;
                    const double wl = std::fabs (xl - prev_l) / under;
                    if (wl < 1.0)
                        xl = prev_l * (1.0 - wl) + xl * wl;
                    const double prev_r = stage.g_r / 0.975;
                    const double wr = std::fabs (xr - prev_r) / under;
                    if (wr < 1.0)
                        xr = prev_r * (1.0 - wr) + xr * wr;
                }
                if (xl - stage.g_l > stage.threshold)
                    xl = stage.g_l + stage.threshold;
                if (stage.g_l - xl > stage.threshold)
                    xl = stage.g_l - stage.threshold;
                if (xr - stage.g_r > stage.threshold)
                    xr = stage.g_r + stage.threshold;
                if (stage.g_r - xr > stage.threshold)
                    xr = stage.g_r - stage.threshold;
                stage.g_l = 0.975 * xl;
                stage.g_r = 0.975 * xr;
            }
        }

        const v2d x { xl, xr };

        // Band split: sine on the low band, cosine-shaped softening of the high band.
        enc = enc * (1.0 - enc_freq) + enc_freq * x;
        v2d lo = enc;
        if (mid_freq > 0.0)
        {
            mid = mid * (1.0 - mid_freq) + mid_freq * enc;
            lo = enc - mid;
        }
        lo = lo < -HALF_PI ? v2d { -HALF_PI, -HALF_PI } : (lo > HALF_PI ? v2d { HALF_PI, HALF_PI } : lo);
        const v2d sat = sine (lo);

        const v2d hi = x - enc;
        v2d angle = abs2 (hi) * HALF_PI;
        angle = angle < HALF_PI ? angle : v2d { HALF_PI, HALF_PI };
        // A negative high band gives -(1 - C); a signed zero only ever meets zero terms.
        const v2d soft = copysign2 (1.0 - cosine (angle), hi);

        v2d e { 0.0, 0.0 };
        if (bump_mix > 0.0)
        {
            v2d h = bump + bump_drive * sat;
            h = h - h * h * h * bump_shape / sqrt_o;
            bump = h;
            e = run_band_pass (bump_b_c, sb1, sb2, run_band_pass (bump_a_c, sa1, sa2, h));
        }

        const v2d y = (hi - soft) + sat + e * bump_mix;

        const double yl = add_dither (y[0], g_l);
        const double yr = add_dither (y[1], g_r);

        // Right first: on a mono block the left result is the one kept.
        right[i] = static_cast<float> (yr);
        left[i] = static_cast<float> (yl);
    }

    write_index = wi;
    sweep_l = sw_l;
    sweep_r = sw_r;
    next_max_l = nm_l;
    next_max_r = nm_r;
    fpd_l = g_l;
    fpd_r = g_r;
    enc_l = enc[0];
    enc_r = enc[1];
    mid_l = mid[0];
    mid_r = mid[1];
    bump_l = bump[0];
    bump_r = bump[1];
    bump_a[7] = sa1[0];
    bump_a[8] = sa2[0];
    bump_a[9] = sa1[1];
    bump_a[10] = sa2[1];
    bump_b[7] = sb1[0];
    bump_b[8] = sb2[0];
    bump_b[9] = sb1[1];
    bump_b[10] = sb2[1];
}

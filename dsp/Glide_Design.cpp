/*
 * Turns a run of up to 64 consecutive samples' frequency, Q and gain into one biquad section per
 * sample. design_run first works out, in a scalar pass, the terms that depend only on Q and gain,
 * then hands them to one kernel compiled twice, for baseline and for AVX2 vectors. Lanes the
 * kernel marks as not ok are designed again by design_one, whose scalar routines share
 * matched_poles and finish. The only state that lasts between calls is the atomic choice of
 * kernel.
 */
#include "dsp/Glide_Design.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>
 #define SV_X86 1
#elif defined(__aarch64__)
 #include <arm_neon.h>
#endif

namespace
{
constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;
constexpr int run_size = Glide_Design::max_run;
// Runs are padded to whole vectors of the widest kernel.
constexpr int pad_to = 4;

// Each sample's angle and the terms of its setting (Q, gain) that the
// vector kernel takes per lane. A setting usually holds for many samples, so
// these come from a scalar pass that works them out once per change.
struct Run_Inputs
{
    // Each array holds whole 32-byte vectors of four doubles, and 64 is a multiple of four, so
    // padding a run never passes the end of an array.
    alignas (32) double w0[run_size], q[run_size], g[run_size];
    // Damping of the poles and sqrt|1 - zeta^2|.
    alignas (32) double zeta[run_size], rho[run_size];
    // Every lane has the setting of lane 0: the shelf terms are not copied.
    bool one_setting;
    struct Shelf
    {
        // e = G^(1/4) with G <= 1 the smaller gain; k = sqrt(G) (1/q^2 - 2),
        // the analogue target's middle term over w0^2; cG = (G - 1)/G;
        // resonant (1 or 0) with the overshoot and undershoot angles over
        // w0; direct (1 or 0): the design is not inverted; inv_s = sqrt(g).
        alignas (32) double e[run_size], G[run_size], inv_G[run_size], inv_sG[run_size], k[run_size], cG[run_size];
        alignas (32) double resonant[run_size], over[run_size], under[run_size], direct[run_size], inv_s[run_size];
    } shelf;
};

// Writes lane i of the terms that do not depend on frequency. The shelf arrays are written for the
// two shelf kinds only and stay uninitialised for the others.
void prepare_setting (Glide_Design::Kind kind, double q, double g, Run_Inputs& in, int i) noexcept
{
    double zeta = 1.0 / (2.0 * q);
    if (kind == Glide_Design::bell)
    {
        zeta = 1.0 / (2.0 * q * std::sqrt (g));
    }
    else if (kind == Glide_Design::low_shelf || kind == Glide_Design::high_shelf)
    {
        auto& sh = in.shelf;
        // A boost is designed as the mirrored cut, so G never exceeds 1: g = 4 gives G = 0.25, sG
        // = 0.5 and inv_sG = 2.
        const bool boost = g > 1.0;
        const double rg = 1.0 / g;
        const double G = boost ? rg : g;
        const double sG = std::sqrt (G), inv_sG = 1.0 / sG;
        const double qs = shelf_q (q);
        const double iq = 1.0 / (qs * qs) - 2.0;
        zeta = 0.5 / qs;
        sh.e[i] = std::sqrt (sG);
        sh.G[i] = G;
        sh.inv_G[i] = boost ? g : rg;
        sh.inv_sG[i] = inv_sG;
        sh.k[i] = sG * iq;
        sh.cG[i] = (G - 1.0) * sh.inv_G[i];
        // h = w0^2 hc and D = w0^4 (hc^2 - 4): whether the shelf is resonant
        // does not depend on w0, and its matching angles are w0 times
        // sqrt(r1)/w0 and w0/sqrt(r1).
        const double hc = 2.0 * (G + 1.0) * inv_sG / iq;
        // hc is negative only when iq is, which means a shelf Q above about 0.7071. iq = 0 makes
        // hc positive infinity, and the shelf then counts as not resonant.
        const double d = hc * hc - 4.0;
        const bool resonant = d > 0.0 && hc < 0.0;
        sh.resonant[i] = resonant ? 1.0 : 0.0;
        // The two matching angles multiply to w0^2, so their factors are reciprocals. Without
        // resonance both are 1.
        const double over = resonant ? std::sqrt ((std::sqrt (d) - hc) * 0.5) : 1.0;
        sh.over[i] = over;
        sh.under[i] = 1.0 / over;
        // 1 for a low-shelf boost and a high-shelf cut, whose level falls from low to high
        // frequencies like the base design; the other two cases need its inverse.
        sh.direct[i] = (kind == Glide_Design::low_shelf) == boost ? 1.0 : 0.0;
        sh.inv_s[i] = boost ? inv_sG : sG;
    }
    in.zeta[i] = zeta;
    // The factored form keeps precision near zeta = 1, and the absolute value lets one field serve
    // complex and real poles alike.
    in.rho[i] = std::sqrt (std::abs ((1.0 - zeta) * (1.0 + zeta)));
}

// Lane `to` takes the setting of lane `from`.
void copy_setting (Glide_Design::Kind kind, Run_Inputs& in, int from, int to) noexcept
{
    in.zeta[to] = in.zeta[from];
    in.rho[to] = in.rho[from];
    if (kind == Glide_Design::low_shelf || kind == Glide_Design::high_shelf)
    {
        auto& sh = in.shelf;
        for (double* a : { sh.e, sh.G, sh.inv_G, sh.inv_sG, sh.k, sh.cG, sh.resonant, sh.over, sh.under, sh.direct, sh.inv_s })
            a[to] = a[from];
    }
}

namespace baseline
{
#if defined(__SSE2__) || defined(__aarch64__)
 #define SV_NATIVE 2
#else
 #define SV_NATIVE 1
#endif
// The same kernel source is included once in each namespace; these macros set its vector width,
// and the separate namespaces keep the two sets of functions apart.
#define SV_LANES SV_NATIVE
#define SV_TARGET
#define SV_LAMBDA
#include "dsp/Glide_Design_Kernel.inc"
#undef SV_LAMBDA
#undef SV_TARGET
#undef SV_LANES
#undef SV_NATIVE
} // namespace baseline

#if SV_X86
namespace wide
{
 #define SV_NATIVE 4
 #define SV_LANES 4
 // Only the functions carrying this attribute may use AVX2 and FMA instructions, so they must not
 // be called unless has_wide() is true. A lambda is a function of its own and needs the attribute
 // too.
 #define SV_TARGET __attribute__ ((target ("avx2,fma")))
 #define SV_LAMBDA __attribute__ ((target ("avx2,fma")))
 #include "dsp/Glide_Design_Kernel.inc"
 #undef SV_LAMBDA
 #undef SV_TARGET
 #undef SV_LANES
 #undef SV_NATIVE
} // namespace wide

bool has_wide() noexcept
{
    // May run before libgcc's own start-up code has read the CPU's features.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}
#else
bool has_wide() noexcept { return false; }
#endif

// Relaxed loads of this are enough, because no other data is published through it.
std::atomic<Glide_Design::Isa> chosen { has_wide() ? Glide_Design::Isa::wide : Glide_Design::Isa::baseline };

inline double sq (double x) noexcept { return x * x; }

// The kernel's pole terms in scalar code (see Glide_Design_Kernel.inc).
struct Poles
{
    double a1, a2, S0, alpha;
};

// Maps the analogue poles to z = exp(s) and also returns the squared magnitude of the denominator
// as S0^2 + alpha x + 16 a2 x^2, with x = sin^2(w/2). A double pole at 0.5 has a1 = -1 and a2 =
// 0.25, which gives S0 = 0.25 and alpha = 1.
Poles matched_poles (double zeta, double w) noexcept
{
    Poles p;
    if (zeta < 1.0)
    {
        const double s = std::sin (0.5 * w * std::sqrt ((1.0 - zeta) * (1.0 + zeta)));
        const double X = -std::expm1 (-zeta * w);
        const double t = 1.0 - X, s2 = s * s, c = 1.0 - 2.0 * s2;
        p.a1 = -2.0 * t * c;
        p.a2 = t * t;
        // Equals 1 + a1 + a2, but as a sum of two non-negative terms, so nothing cancels when the
        // poles lie close to z = 1.
        p.S0 = X * X + 4.0 * t * s2;
        p.alpha = 8.0 * t * (c * X * X - 4.0 * t * s2);
    }
    else
    {
        const double r = std::sqrt ((zeta - 1.0) * (zeta + 1.0));
        // The two real decay rates multiply to w^2, so the slow one is w / (zeta + r); zeta - r
        // would lose digits at large damping.
        const double ea = std::expm1 (-w / (zeta + r)), eb = std::expm1 (-w * (zeta + r));
        p.a1 = -(2.0 + ea + eb);
        p.a2 = (1.0 + ea) * (1.0 + eb);
        p.S0 = ea * eb;
        p.alpha = 4.0 * (ea * ea + eb * eb + ea * eb * (ea + eb));
    }
    return p;
}

// Leaves `out` untouched when a coefficient is infinite or NaN, so callers can pass on its result
// directly.
bool finish (Biquad_Coefficients& out, double b0, double b1, double b2, double a1, double a2) noexcept
{
    const Biquad_Coefficients c { b0, b1, b2, a1, a2 };
    if (! c.is_finite())
        return false;
    out = c;
    return true;
}

bool high_pass (double fs, double f, double q, Biquad_Coefficients& out) noexcept
{
    const double w0 = TWO_PI * f / fs;
    if (w0 > MATCHED_ANGLE_LIMIT)
        return design_warped_prototype (Prototype::high_pass, fs, f, q, 1.0, out);
    const auto p = matched_poles (1.0 / (2.0 * q), w0);
    const double x = sq (std::sin (0.5 * w0));
    // The double zero at z = 1 has squared magnitude 16 b0^2 x^2, so this b0 makes the gain at f
    // exactly q.
    const double b0 = q * std::sqrt (p.S0 * p.S0 + x * (p.alpha + 16.0 * p.a2 * x)) / (4.0 * x);
    return finish (out, b0, -2.0 * b0, b0, p.a1, p.a2);
}

bool low_pass (double fs, double f, double q, Biquad_Coefficients& out) noexcept
{
    const double w0 = TWO_PI * f / fs;
    if (w0 > MATCHED_ANGLE_LIMIT)
        return design_warped_prototype (Prototype::low_pass, fs, f, q, 1.0, out);
    const auto p = matched_poles (1.0 / (2.0 * q), w0);
    const double x = sq (std::sin (0.5 * w0));
    const double A0 = p.S0 * p.S0, q2 = q * q;
    const double delta = (q2 - 1.0) * A0 + q2 * x * (p.alpha + 16.0 * p.a2 * x);
    // This is b0 - b1, the numerator at the Nyquist frequency, while b0 + b1 = S0 fixes the gain
    // at 0 Hz to 1. Clamping at 0 keeps rounding or an unreachable target from giving NaN.
    const double sB1 = std::sqrt (std::max (A0 + delta / x, 0.0));
    return finish (out, (p.S0 + sB1) * 0.5, (p.S0 - sB1) * 0.5, 0.0, p.a1, p.a2);
}

bool bell (double fs, double f, double q, double G, Biquad_Coefficients& out) noexcept
{
    const double w0 = TWO_PI * f / fs;
    if (w0 > MATCHED_ANGLE_LIMIT)
        return design_warped_prototype (Prototype::bell, fs, f, q, G, out);
    const auto p = matched_poles (1.0 / (2.0 * q * std::sqrt (G)), w0);
    const double x = sq (std::sin (0.5 * w0));
    const double A0 = p.S0 * p.S0, G2 = G * G;
    // beta1 and beta2 make the squared magnitude equal G^2 at f with zero slope there, so the
    // extremum stays at f. With G = 1 they reduce to alpha and 16 a2, the denominator's own terms.
    const double beta2 = (1.0 - G2) * A0 / (x * x) + 16.0 * G2 * p.a2;
    const double beta1 = G2 * (p.alpha + 32.0 * p.a2 * x) - 2.0 * x * beta2;
    const double sB1 = std::sqrt (std::max (A0 + beta1 + beta2, 0.0));
    const double W = (p.S0 + sB1) * 0.5;
    const double D2 = (2.0 * A0 + beta1 + 2.0 * p.S0 * sB1) * 0.25;
    const double b0 = (W + std::sqrt (std::max (D2, 0.0))) * 0.5;
    return finish (out, b0, (p.S0 - sB1) * 0.5, beta2 / (16.0 * b0), p.a1, p.a2);
}

// The base design falls from 1/sqrt(G) at 0 Hz to sqrt(G) at high frequencies; scaling by sqrt(g),
// with an inversion where needed, turns it into the requested shelf. For g = 4 a low boost runs
// from 2 * 2 = 4 down to 0.5 * 2 = 1.
bool shelf (double fs, double f, double Q, double g, bool is_low, Biquad_Coefficients& out) noexcept
{
    if (! (g > 0.0) || ! (Q > 0.0))
        return false;
    const double w0 = TWO_PI * f / fs;
    if (w0 > MATCHED_ANGLE_LIMIT)
        return design_warped_prototype (is_low ? Prototype::low_shelf : Prototype::high_shelf, fs, f, Q, g, out);
    const bool boost = g > 1.0;
    const double G = boost ? 1.0 / g : g, inv_G = boost ? g : 1.0 / g;
    const double sG = std::sqrt (G), inv_sG = 1.0 / sG, e = std::sqrt (sG);
    const double q = shelf_q (Q);
    const double iq = 1.0 / (q * q) - 2.0;
    const auto p = matched_poles (0.5 / q, e * w0);
    if (G == 1.0)
        return finish (out, 1.0, p.a1, p.a2, p.a1, p.a2);

    const double A0 = p.S0 * p.S0;
    const double w02 = w0 * w0, w04 = w02 * w02, k = w02 * sG * iq;
    const double cG = (G - 1.0) * inv_G;
    // Gives (target numerator - B0) / x at one angle, with the subtraction of B0 done
    // algebraically so that it costs no precision at small x. The result is beta1 + beta2 x, so
    // two angles determine both unknowns.
    const auto reduced = [&] (double w, double x) {
        const double ww = w * w;
        const double den = G * w04 + k * ww + ww * ww;
        const double P = (w04 + k * ww + G * ww * ww) / den;
        const double dP_over_x = (ww / x) * cG * (k + (G + 1.0) * ww) / den;
        return dP_over_x * A0 + P * (p.alpha + 16.0 * p.a2 * x);
    };

    double w1, w2;
    const double h = 2.0 * w02 * (G + 1.0) * inv_sG / iq;
    const double D = h * h - 4.0 * w04;
    if (D > 0.0 && h < 0.0)
    {
        const double r1 = (std::sqrt (D) - h) * 0.5;
        w2 = std::min (std::sqrt (r1), PI);
        w1 = std::sqrt (w04 / r1);
        if (w1 >= PI && w2 >= PI)
        {
            w1 = 0.5 * PI;
            w2 = PI;
        }
    }
    else
    {
        w1 = 0.5 * w0;
        w2 = w0;
    }

    const double B0 = A0 * inv_G, sB0 = p.S0 * inv_sG;
    // Each failed attempt moves w2 halfway to pi, for example from 1.0 to about 2.07; the last one
    // uses pi/2 and pi. A NaN fails the comparisons below and so also leads to the next attempt.
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        if (attempt == 19)
        {
            w1 = 0.5 * PI;
            w2 = PI;
        }
        const double s1 = std::sin (0.5 * w1), s2 = std::sin (0.5 * w2);
        const double x1 = s1 * s1;
        const double r1 = reduced (w1, x1);
        const double beta2 = (r1 - reduced (w2, s2 * s2)) / ((s1 - s2) * (s1 + s2));
        const double beta1 = r1 - beta2 * x1;
        const double B1 = B0 + beta1 + beta2;
        if (B1 > 0.0 && B0 > 0.0)
        {
            const double sB1 = std::sqrt (B1);
            const double D2 = (2.0 * B0 + beta1 + 2.0 * sB0 * sB1) * 0.25;
            // With sB0, sB1 and D2 all positive, both roots of the numerator lie inside the unit
            // circle, so it can serve as a denominator in the inverted case.
            if (D2 > 0.0)
            {
                const double W = (sB0 + sB1) * 0.5, Dd = std::sqrt (D2);
                const double n0 = (W + Dd) * 0.5, n1 = (sB0 - sB1) * 0.5, n2 = (W - Dd) * 0.5;
                const double inv_s = boost ? inv_sG : sG;
                if (is_low == boost)
                    return finish (out, n0 * inv_s, n1 * inv_s, n2 * inv_s, p.a1, p.a2);
                // Swaps numerator and denominator, then divides by n0 so that a0 is 1 again.
                const double inv = inv_s / n0;
                return finish (out, inv, p.a1 * inv, p.a2 * inv, n1 / n0, n2 / n0);
            }
        }
        w2 = (w2 + PI) * 0.5;
    }
    return false;
}
} // namespace

namespace Glide_Design
{
bool design_one (Kind kind, double fs, float f, float q, float g, Biquad_Coefficients& out) noexcept
{
    const bool gain_kind = kind == bell || kind == low_shelf || kind == high_shelf;
    // The negated comparisons reject NaN as well as zero and negative values. A bad gain does not
    // fail a cut, which has no use for it.
    if (! (fs > 0.0) || ! (f > 0.0f) || ! (q > 0.0f) || ! std::isfinite (f) || ! std::isfinite (q)
        || (gain_kind && (! (g > 0.0f) || ! std::isfinite (g))))
        return false;
    switch (kind)
    {
        // The leading :: is needed because the enumerators of the same names hide the functions
        // here.
        case high_pass: return ::high_pass (fs, f, q, out);
        case low_pass: return ::low_pass (fs, f, q, out);
        case bell: return ::bell (fs, f, q, g, out);
        case low_shelf: return shelf (fs, f, q, g, true, out);
        case high_shelf: return shelf (fs, f, q, g, false, out);
    }
    return false;
}

// g must point to n values even for the cuts, since it is read for every kind. An empty run
// returns true and leaves `out` as it was.
bool design_run (Kind kind, double fs, const float* f, const float* q, const float* g, int n, Run& out) noexcept
{
    if (n <= 0)
        return true;
    n = std::min (n, max_run);
    // Rounds up to whole vectors: n = 5 gives 8.
    const int padded = (n + pad_to - 1) / pad_to * pad_to;
    const double to_angle = TWO_PI / fs;
    Run_Inputs in;
    for (int i = 0; i < n; ++i)
        in.w0[i] = f[i] * to_angle;
    for (int i = 0; i < n; ++i)
        in.q[i] = q[i];
    for (int i = 0; i < n; ++i)
        in.g[i] = g[i];
    int differ = 0;
    // Collects the differences without branching. A NaN differs from itself, so it also selects
    // the per-lane path.
    for (int i = 0; i < n; ++i)
        differ |= (q[i] != q[0]) | (g[i] != g[0]);
    const bool one_setting = differ == 0;
    // Lanes past the end repeat the last sample so that they stay finite.
    for (int i = n; i < padded; ++i)
    {
        in.w0[i] = in.w0[n - 1];
        in.q[i] = in.q[n - 1];
        in.g[i] = in.g[n - 1];
    }
    prepare_setting (kind, in.q[0], in.g[0], in, 0);
    in.one_setting = one_setting;
    if (one_setting)
    {
        // Only zeta and rho are spread over the lanes; the shelf terms exist in lane 0 alone,
        // which one_setting tells the kernel.
        std::fill (in.zeta + 1, in.zeta + padded, in.zeta[0]);
        std::fill (in.rho + 1, in.rho + padded, in.rho[0]);
    }
    else
        for (int i = 1; i < padded; ++i)
        {
            // Comparing with the previous lane is enough, because lane 0 is already prepared and
            // each later lane is complete before the next is reached.
            if (in.q[i] == in.q[i - 1] && in.g[i] == in.g[i - 1])
                copy_setting (kind, in, i - 1, i);
            else
                prepare_setting (kind, in.q[i], in.g[i], in, i);
        }
    bool all_ok;
#if SV_X86
    if (chosen.load (std::memory_order_relaxed) == Isa::wide)
        all_ok = wide::kernel (kind, in, padded, n, out);
    else
#endif
        all_ok = baseline::kernel (kind, in, padded, n, out);
    if (all_ok)
        return true;

    all_ok = true;
    // Only the lanes marked not ok are redone. Where the scalar design fails too, ok stays false
    // and the coefficients must not be used.
    for (int i = 0; i < n; ++i)
    {
        if (out.ok[i])
            continue;
        Biquad_Coefficients c;
        out.ok[i] = design_one (kind, fs, f[i], q[i], g[i], c);
        if (out.ok[i])
        {
            out.b0[i] = c.b0;
            out.b1[i] = c.b1;
            out.b2[i] = c.b2;
            out.a1[i] = c.a1;
            out.a2[i] = c.a2;
        }
        all_ok = all_ok && out.ok[i];
    }
    return all_ok;
}

Isa isa() noexcept { return chosen.load (std::memory_order_relaxed); }

Isa use_isa (Isa wanted) noexcept
{
    // Asking for the wide kernel on a CPU without it selects the baseline instead, so the stored
    // choice can always be run.
    if (wanted == Isa::wide && ! has_wide())
        wanted = Isa::baseline;
    return chosen.exchange (wanted);
}
} // namespace Glide_Design

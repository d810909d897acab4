#include "dsp/Filter_Design.h"

// Eigen's packet code only slows the tiny dynamic-size blocks inside a 3x3
// decomposition down; this file is the only user of Eigen.
#ifndef EIGEN_DONT_VECTORIZE
 #define EIGEN_DONT_VECTORIZE 1
#endif
#include <Eigen/QR>

namespace
{
constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;

inline double sq (double x) noexcept { return x * x; }

// phi0 = 1 - sin^2(w/2), phi1 = sin^2(w/2), phi2 = 4 phi0 phi1.
struct Phi
{
    double p0, p1, p2;
};

inline Phi phi (double w) noexcept
{
    const double s = std::sin (w * 0.5);
    const double p1 = s * s;
    const double p0 = 1.0 - p1;
    return { p0, p1, 4.0 * p0 * p1 };
}

// Poles matched to the analogue prototype's (impulse invariance), with the
// squared-magnitude terms of the denominator.
struct Poles
{
    double a1, a2, A0, A1, A2;
};

inline Poles matched_poles (double zeta, double w0) noexcept
{
    const double c = zeta <= 1.0 ? std::cos (w0 * std::sqrt (1.0 - zeta * zeta))
                                 : std::cosh (w0 * std::sqrt (zeta * zeta - 1.0));
    const double t = std::exp (-zeta * w0);
    Poles p;
    p.a1 = -2.0 * t * c;
    p.a2 = t * t;
    p.A0 = sq (1.0 + p.a1 + p.a2);
    p.A1 = sq (1.0 - p.a1 + p.a2);
    p.A2 = -4.0 * p.a2;
    return p;
}

inline double denominator_at (const Poles& p, const Phi& f) noexcept
{
    return p.A0 * f.p0 + p.A1 * f.p1 + p.A2 * f.p2;
}

// x = A^-1 b from a column-pivoting Householder decomposition of A, the way
// Eigen's own solve does it (reflectors of the nonzero pivots, triangular
// back-substitution, permutation, zeros for a rank-deficient tail), without
// its generic block machinery.
Eigen::Vector3d solve_3x3 (const Eigen::ColPivHouseholderQR<Eigen::Matrix3d>& qr, const Eigen::Vector3d& b) noexcept
{
    const auto& m = qr.matrixQR();
    const auto& h = qr.hCoeffs();
    const auto& perm = qr.colsPermutation().indices();
    const int rank = (int) qr.nonzeroPivots();
    if (rank == 3)
    {
        // Straight-line form of the full-rank case.
        double c0 = b (0), c1 = b (1), c2 = b (2);
        const double t0 = h (0) * (c0 + m (1, 0) * c1 + m (2, 0) * c2);
        c0 -= t0;
        c1 -= t0 * m (1, 0);
        c2 -= t0 * m (2, 0);
        const double t1 = h (1) * (c1 + m (2, 1) * c2);
        c1 -= t1;
        c2 -= t1 * m (2, 1);
        c2 -= h (2) * c2;
        c2 = c2 / m (2, 2);
        c1 = (c1 - m (1, 2) * c2) / m (1, 1);
        c0 = (c0 - m (0, 1) * c1 - m (0, 2) * c2) / m (0, 0);
        Eigen::Vector3d x;
        x (perm (0)) = c0;
        x (perm (1)) = c1;
        x (perm (2)) = c2;
        return x;
    }
    Eigen::Vector3d c = b;
    for (int k = 0; k < rank; ++k)
    {
        // Reflector k: v = (1, m(k+1..2, k)), applied as c -= tau v (v . c).
        double dot = c (k);
        for (int i = k + 1; i < 3; ++i)
            dot += m (i, k) * c (i);
        const double t = h (k) * dot;
        c (k) -= t;
        for (int i = k + 1; i < 3; ++i)
            c (i) -= t * m (i, k);
    }
    for (int i = rank - 1; i >= 0; --i)
    {
        double v = c (i);
        for (int j = i + 1; j < rank; ++j)
            v -= m (i, j) * c (j);
        c (i) = v / m (i, i);
    }
    Eigen::Vector3d x;
    for (int i = 0; i < 3; ++i)
        x (perm (i)) = i < rank ? c (i) : 0.0;
    return x;
}

inline bool store (Biquad_Coefficients& out, double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    const auto c = Biquad_Coefficients::from_raw (b0, b1, b2, a0, a1, a2);
    if (! c.is_finite())
        return false;
    out = c;
    return true;
}

Coefficients_Ptr to_ptr (bool ok, const Biquad_Coefficients& c)
{
    const auto s = ok ? c : Biquad_Coefficients::identity();
    return new juce::dsp::IIR::Coefficients<float> ((float) s.b0, (float) s.b1, (float) s.b2, 1.0f, (float) s.a1, (float) s.a2);
}
} // namespace

Biquad_Coefficients Biquad_Coefficients::from_raw (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    const double inv = a0 != 0.0 ? 1.0 / a0 : 0.0;
    Biquad_Coefficients c;
    c.b0 = b0 * inv;
    c.b1 = b1 * inv;
    c.b2 = b2 * inv;
    c.a1 = a1 * inv;
    c.a2 = a2 * inv;
    return c;
}

std::complex<double> Biquad::response (double w) const noexcept
{
    const std::complex<double> z1 = std::polar (1.0, -w);
    const auto z2 = z1 * z1;
    return (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
}

namespace
{
// c0 + c1 X + c2 X^2.
struct Quadratic
{
    double c0, c1, c2;
    double at (double X) const noexcept { return c0 + X * (c1 + X * c2); }
};

// A prototype's squared magnitude n(X) / d(X) in X = w^2, w in radians per
// sample: the analogue targets the matched designs are made on.
struct Target
{
    Quadratic n, d;
    double at (double X) const noexcept { return n.at (X) / d.at (X); }
};

Target analogue_target (Prototype kind, double w0, double Q, double g) noexcept
{
    const double W = w0 * w0;
    Target t { { 0.0, 0.0, 0.0 }, { W * W, W * (1.0 / (Q * Q) - 2.0), 1.0 } };
    switch (kind)
    {
        case Prototype::high_pass: t.n = { 0.0, 0.0, 1.0 }; break;
        case Prototype::low_pass: t.n = { W * W, 0.0, 0.0 }; break;
        case Prototype::band_pass: t.n = { 0.0, W / (Q * Q), 0.0 }; break;
        case Prototype::bell:
            // Gain g at w0: the poles' damping is 1/(2 Q sqrt(g)).
            t.n = { W * W, W * (g / (Q * Q) - 2.0), 1.0 };
            t.d.c1 = W * (1.0 / (g * Q * Q) - 2.0);
            break;
        case Prototype::low_shelf:
        case Prototype::high_shelf:
        {
            // The matched shelf's P = (W^2 + k X + G X^2) / (G W^2 + k X + X^2)
            // over s^2 = 1/g, or its inverse.
            const double G = g <= 1.0 ? g : 1.0 / g;
            const double q = shelf_q (Q);
            const double k = W * std::sqrt (G) * (1.0 / (q * q) - 2.0);
            const Quadratic pn { W * W, k, G }, pd { G * W * W, k, 1.0 };
            const bool direct = (kind == Prototype::low_shelf) == (g > 1.0);
            const Quadratic& n = direct ? pn : pd;
            t.n = { n.c0 * g, n.c1 * g, n.c2 * g };
            t.d = direct ? pd : pn;
            break;
        }
    }
    return t;
}

// The map X = 4x / (1 - mu x) that is exact at angle w (w = 0: exact to the
// third order at 0 Hz, mu = 1/3, where it lies below X for every angle).
double warp_exact_at (double w) noexcept
{
    if (w <= 0.0)
        return 1.0 / 3.0;
    const double s = std::sin (0.5 * w), x = s * s;
    return (1.0 - 4.0 * x / (w * w)) / x;
}

// Angles a warp is checked at: the band, and closer toward Nyquist where the
// warps part most. Worked out once at load time.
struct Warp_Checks
{
    static constexpr int count = 32;
    double w[count], x[count];

    Warp_Checks() noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            w[i] = PI * (i < 16 ? (i + 1) / 20.0 : 0.8 + 0.2 * (i - 15) / 16.0);
            const double s = std::sin (0.5 * w[i]);
            x[i] = s * s;
        }
    }
};

const Warp_Checks warp_checks;

// How far the warped section lies above the target at worst (a power ratio).
double warp_excess (const Target& t, double mu, const double* features, int n_features) noexcept
{
    double worst = 0.0;
    const auto check = [&] (double w, double x) {
        const double r = t.at (4.0 * x / (1.0 - mu * x)) / t.at (w * w);
        worst = r > worst ? r : worst;
    };
    for (int i = 0; i < Warp_Checks::count; ++i)
        check (warp_checks.w[i], warp_checks.x[i]);
    for (int k = 0; k < n_features; ++k)
        for (double r : { 0.9, 0.95, 1.0, 1.05, 1.1 })
        {
            const double w = r * features[k];
            if (w < PI)
            {
                const double s = std::sin (0.5 * w);
                check (w, s * s);
            }
        }
    return worst;
}

// (B0, B1, B2) of a squared magnitude that is the quadratic c in x:
// B0 at 0 Hz, B1 at Nyquist, -4 B2 its x^2 term.
bool factor_quadratic (const Quadratic& c, double& b0, double& b1, double& b2) noexcept
{
    const double sB0 = std::sqrt (std::max (c.c0, 0.0));
    const double sB1 = std::sqrt (std::max (c.c0 + c.c1 + c.c2, 0.0));
    const double B2 = -0.25 * c.c2;
    const double W = (sB0 + sB1) * 0.5;
    const double R = std::sqrt (std::max (W * W + B2, 0.0));
    b0 = (W + R) * 0.5;
    b1 = (sB0 - sB1) * 0.5;
    b2 = (W - R) * 0.5;
    return b0 > 0.0;
}

// n (4x / (1 - mu x)) (1 - mu x)^2 as a quadratic in x.
Quadratic warped (const Quadratic& n, double mu) noexcept
{
    return { n.c0, 4.0 * n.c1 - 2.0 * mu * n.c0, mu * mu * n.c0 - 4.0 * mu * n.c1 + 16.0 * n.c2 };
}
} // namespace

bool design_warped_prototype (Prototype kind, double fs, double f, double q, double gain, Biquad_Coefficients& out) noexcept
{
    const bool gain_kind = kind == Prototype::bell || kind == Prototype::low_shelf || kind == Prototype::high_shelf;
    if (! (fs > 0.0) || ! (f > 0.0) || ! (q > 0.0) || ! std::isfinite (f) || ! std::isfinite (q)
        || (gain_kind && (! (gain > 0.0) || ! std::isfinite (gain))))
        return false;
    const double w0 = TWO_PI * f / fs;
    const Target t = analogue_target (kind, w0, q, gain_kind ? gain : 1.0);

    // Narrow features inside the band (a bell's centre, a resonant shelf's
    // overshoot and undershoot) need a warp that is exact where they are.
    double features[3];
    int n_features = 0;
    const auto feature = [&] (double w) {
        if (w > 0.05 && w < PI)
            features[n_features++] = w;
    };
    feature (w0);
    if (kind == Prototype::low_shelf || kind == Prototype::high_shelf)
    {
        const double G = gain <= 1.0 ? gain : 1.0 / gain, e = std::sqrt (std::sqrt (G));
        feature (e * w0);
        feature (w0 / e);
    }

    // The most accurate warp at low frequencies first; the others lie further
    // above X toward the middle of the band, which suits falling targets.
    double candidates[7];
    int n = 0;
    candidates[n++] = warp_exact_at (0.0);
    for (int k = 0; k < n_features; ++k)
        candidates[n++] = warp_exact_at (features[k]);
    candidates[n++] = warp_exact_at (0.5 * PI);
    candidates[n++] = warp_exact_at (0.75 * PI);
    candidates[n++] = warp_exact_at (PI);
    double mu = candidates[0], best = 0.0;
    for (int k = 0; k < n; ++k)
    {
        const double excess = warp_excess (t, candidates[k], features, n_features);
        if (k == 0 || excess < best * 0.99)
        {
            best = excess;
            mu = candidates[k];
        }
        // Within 0.1 dB: no other warp is worth its cost.
        if (best <= 1.023)
            break;
    }

    double b0, b1, b2, a0, a1, a2;
    if (! factor_quadratic (warped (t.n, mu), b0, b1, b2) || ! factor_quadratic (warped (t.d, mu), a0, a1, a2))
        return false;
    return store (out, b0, b1, b2, a0, a1, a2);
}

bool design_matched_high_pass (double fs, double f, double q, Biquad_Coefficients& out) noexcept
{
    const double w0 = TWO_PI * f / fs;
    if (w0 > MATCHED_ANGLE_LIMIT)
        return design_warped_prototype (Prototype::high_pass, fs, f, q, 1.0, out);
    const auto p = matched_poles (1.0 / (2.0 * q), w0);
    const auto ph = phi (w0);
    const double b0 = q * std::sqrt (denominator_at (p, ph)) / (4.0 * ph.p1);
    return store (out, b0, -2.0 * b0, b0, 1.0, p.a1, p.a2);
}

bool design_matched_low_pass (double fs, double f, double q, Biquad_Coefficients& out) noexcept
{
    const double w0 = TWO_PI * f / fs;
    if (w0 > MATCHED_ANGLE_LIMIT)
        return design_warped_prototype (Prototype::low_pass, fs, f, q, 1.0, out);
    const auto p = matched_poles (1.0 / (2.0 * q), w0);
    const auto ph = phi (w0);
    const double R1 = q * q * denominator_at (p, ph);
    const double B1 = (R1 - p.A0 * ph.p0) / ph.p1;
    const double sA0 = std::sqrt (p.A0);
    const double b0 = (sA0 + std::sqrt (std::max (B1, 0.0))) * 0.5;
    return store (out, b0, sA0 - b0, 0.0, 1.0, p.a1, p.a2);
}

bool design_matched_band_pass (double fs, double f, double q, Biquad_Coefficients& out) noexcept
{
    const double w0 = TWO_PI * f / fs;
    if (w0 > MATCHED_ANGLE_LIMIT)
        return design_warped_prototype (Prototype::band_pass, fs, f, q, 1.0, out);
    const auto p = matched_poles (1.0 / (2.0 * q), w0);
    const auto ph = phi (w0);
    const double R1 = denominator_at (p, ph);
    const double R2 = p.A1 - p.A0 + 4.0 * (ph.p0 - ph.p1) * p.A2;
    const double B2 = (R1 - R2 * ph.p1) / (4.0 * ph.p1 * ph.p1);
    const double B1 = R2 + 4.0 * (ph.p1 - ph.p0) * B2;
    const double b1 = -std::sqrt (std::max (B1, 0.0)) * 0.5;
    const double b0 = (std::sqrt (std::max (B1 * 0.25 + B2, 0.0)) - b1) * 0.5;
    return store (out, b0, b1, -b0 - b1, 1.0, p.a1, p.a2);
}

bool design_matched_bell (double fs, double f, double q, double G, Biquad_Coefficients& out) noexcept
{
    const double w0 = TWO_PI * f / fs;
    if (w0 > MATCHED_ANGLE_LIMIT)
        return design_warped_prototype (Prototype::bell, fs, f, q, G, out);
    const auto p = matched_poles (1.0 / (2.0 * q * std::sqrt (G)), w0);
    const auto ph = phi (w0);
    const double G2 = G * G;
    const double R1 = G2 * denominator_at (p, ph);
    const double R2 = G2 * (p.A1 - p.A0 + 4.0 * (ph.p0 - ph.p1) * p.A2);
    const double B0 = p.A0;
    const double B2 = (R1 - R2 * ph.p1 - B0) / (4.0 * ph.p1 * ph.p1);
    const double B1 = R2 + B0 + 4.0 * (ph.p1 - ph.p0) * B2;
    const double sB0 = std::sqrt (B0);
    const double sB1 = std::sqrt (std::max (B1, 0.0));
    const double W = (sB0 + sB1) * 0.5;
    const double b0 = (W + std::sqrt (std::max (W * W + B2, 0.0))) * 0.5;
    const double b1 = (sB0 - sB1) * 0.5;
    const double b2 = -B2 / (4.0 * b0);
    return store (out, b0, b1, b2, 1.0, p.a1, p.a2);
}

namespace
{
// Below this w0 the shelf's 3x3 solve loses the small terms it is made of to
// rounding: 0.003 dB off at 4e-4, and below about 3.6e-4 the decomposition
// sees rank 2 and the section is off by up to 25 dB. 20 Hz at 192 kHz is
// 6.5e-4, so every host rate keeps the plain solve and only oversampled
// rates switch; where they switch the two agree within 0.005 dB.
constexpr double SMALL_SHELF_ANGLE = 6.0e-4;

// The shelf's squared magnitudes as polynomials in x = sin^2(w/2):
// |D|^2 = A0 + alpha x + 16 a2 x^2 and |N|^2 = B0 + beta1 x + beta2 x^2, with
// beta1 = B1 - B0 + 4 B2 and beta2 = -4 B2. For a small w0 the poles and
// zeros crowd z = 1, A0 and alpha shrink to the order of w0^4 and w0^2 beside
// terms of order 1, and solving for (B0, B1, B2) cancels them away. The same
// three matching equations in (B0, beta1, beta2) separate: B0 = A0 / G, and
// beta1 + beta2 x = r at the two matching angles, every small term formed
// without cancellation.
struct Small_Angle_Shelf
{
    double G, k, w04, A0, alpha, a2;

    // r = (P(w) |D(w)|^2 - B0) / x.
    double reduced_rhs (double w) const noexcept
    {
        const double w2 = w * w;
        const double s = std::sin (0.5 * w);
        const double x = s * s;
        const double den = G * w04 + k * w2 + w2 * w2;
        const double P = (w04 + k * w2 + G * w2 * w2) / den;
        // P(w) - P(0) in closed form: the difference would cancel.
        const double dP_over_x = (w2 / x) * (G - 1.0) * (k + (G + 1.0) * w2) / (G * den);
        return dP_over_x * A0 + P * (alpha + 16.0 * a2 * x);
    }

    // The numerator, with the same attempts and validity test as the plain
    // solve; false when no attempt is valid.
    bool numerator (double w1, double w2, double& b0, double& b1, double& b2) const noexcept
    {
        const double B0 = A0 / G;
        const double sB0 = std::sqrt (B0);
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            if (attempt == 19)
            {
                w1 = PI * 0.5;
                w2 = PI;
            }
            const double dx = std::sin (0.5 * (w1 + w2)) * std::sin (0.5 * (w1 - w2)); // x1 - x2
            const double r1 = reduced_rhs (w1);
            const double beta2 = (r1 - reduced_rhs (w2)) / dx;
            const double beta1 = r1 - beta2 * sq (std::sin (0.5 * w1));
            const double B1 = B0 + beta1 + beta2;
            if (B0 > 0.0 && B1 > 0.0)
            {
                const double sB1 = std::sqrt (B1);
                // W^2 + B2 = (b0 - b2)^2 without W^2 cancelling against B2.
                const double D2 = (2.0 * B0 + beta1 + 2.0 * sB0 * sB1) * 0.25;
                if (D2 > 0.0)
                {
                    const double W = (sB0 + sB1) * 0.5;
                    const double Dd = std::sqrt (D2);
                    b0 = (W + Dd) * 0.5;
                    b1 = (sB0 - sB1) * 0.5;
                    b2 = (W - Dd) * 0.5;
                    return true;
                }
            }
            w2 = (w2 + PI) * 0.5;
        }
        return false;
    }
};
} // namespace

bool design_matched_shelf (double fs, double f, double Q, double g, bool is_low, Biquad_Coefficients& out) noexcept
{
    if (! (g > 0.0))
        return false;

    const double w0 = TWO_PI * f / fs;
    if (w0 > MATCHED_ANGLE_LIMIT)
        return design_warped_prototype (is_low ? Prototype::low_shelf : Prototype::high_shelf, fs, f, Q, g, out);
    const double G = g <= 1.0 ? g : 1.0 / g;
    const double sG = std::sqrt (G);
    const double e = std::sqrt (sG); // G^(1/4)
    const double q = shelf_q (Q);
    const double inv_q2_minus_2 = 1.0 / (q * q) - 2.0;

    // Poles at natural frequency e w0 with damping 1/(2q); exp(-2 d w0) = t^2.
    const double d = e / (2.0 * q);
    const double t = std::exp (-d * w0);
    const double c = e >= d ? std::cos (w0 * std::sqrt (e * e - d * d))
                            : std::cosh (w0 * std::sqrt (d * d - e * e));
    const double a1 = -2.0 * t * c;
    const double a2 = t * t;

    // At 0 dB the target is flat and the matched numerator is the
    // denominator itself (B = A gives b = (1, a1, a2) exactly); solving for
    // it would only add rounding.
    if (G == 1.0)
        return store (out, 1.0, a1, a2, 1.0, a1, a2);

    const double A0 = sq (1.0 + a1 + a2);
    const double A1 = sq (1.0 - a1 + a2);
    const double A2 = -4.0 * a2;

    // Analogue target, 1/G at 0 Hz and G far above w0.
    const double w02 = w0 * w0;
    const double w04 = w02 * w02;
    const double k = w02 * sG * inv_q2_minus_2;
    auto P = [&] (double w) {
        const double w2 = w * w;
        const double w4 = w2 * w2;
        return (w04 + k * w2 + G * w4) / (G * w04 + k * w2 + w4);
    };
    auto rhs_at = [&] (double w, const Phi& ph) { return P (w) * (A0 * ph.p0 + A1 * ph.p1 + A2 * ph.p2); };

    // Matching angles: a resonant shelf's overshoot and undershoot.
    double w1, w2;
    const double h = 2.0 * w02 * (G + 1.0) / (sG * inv_q2_minus_2);
    const double D = h * h - 4.0 * w04;
    if (D <= 0.0)
    {
        w1 = w0 * 0.5;
        w2 = w0;
    }
    else
    {
        const double sD = std::sqrt (D);
        const double r1 = (sD - h) * 0.5;
        const double r2 = (-h - sD) * 0.5;
        double wa, wb;
        if (r1 >= 0.0 && r2 >= 0.0)
        {
            wa = std::min (std::sqrt (r1), PI);
            wb = std::sqrt (r2);
        }
        else
        {
            wa = w0;
            wb = w0 * 0.5;
        }
        if (wa >= PI && wb >= PI)
        {
            w1 = PI * 0.5;
            w2 = PI;
        }
        else
        {
            w1 = wb;
            w2 = wa;
        }
    }

    // The design is made with the larger gain at 0 Hz and inverted where the
    // shelf's gain belongs at the other end.
    const double s = g > 1.0 ? sG : 1.0 / sG;
    const auto finish = [&] (double b0, double b1, double b2) {
        if (is_low == (g > 1.0))
            return store (out, b0, b1, b2, s, s * a1, s * a2);
        return store (out, 1.0, a1, a2, s * b0, s * b1, s * b2);
    };

    if (w0 > 0.0 && w0 < SMALL_SHELF_ANGLE)
    {
        // 1 + a1 + a2 and the x term of |D|^2 from 1 - t and 1 - c, which
        // keep their precision where a1 and a2 approach -2 and 1.
        const double om_t = -std::expm1 (-d * w0);
        Small_Angle_Shelf sa { G, k, w04, 0.0, 0.0, a2 };
        if (e >= d)
        {
            const double sh = std::sin (0.5 * w0 * std::sqrt (e * e - d * d));
            const double om_c = 2.0 * sh * sh;
            sa.A0 = sq (om_t * om_t + 2.0 * t * om_c);
            sa.alpha = 8.0 * t * (c * om_t * om_t - 2.0 * t * om_c);
        }
        else
        {
            // Real poles t e^r and t e^-r: 1 + a1 + a2 = (1 - t e^r)(1 - t e^-r).
            const double r = w0 * std::sqrt (d * d - e * e);
            const double sh = std::sinh (0.5 * r);
            sa.A0 = sq (std::expm1 (r - d * w0) * std::expm1 (-r - d * w0));
            sa.alpha = 8.0 * t * (c * om_t * om_t + 4.0 * t * sh * sh);
        }
        double b0, b1, b2;
        if (! sa.numerator (w1, w2, b0, b1, b2))
            return false;
        return finish (b0, b1, b2);
    }

    const Phi ph0 = phi (0.0);
    const double rhs0 = rhs_at (0.0, ph0);
    Eigen::Matrix3d M;
    Eigen::Vector3d rhs;
    Eigen::ColPivHouseholderQR<Eigen::Matrix3d> qr;
    double B0 = 0.0, B1 = 0.0, B2 = 0.0, W = 0.0;
    bool valid = false;
    for (int attempt = 0; attempt < 20 && ! valid; ++attempt)
    {
        if (attempt == 19)
        {
            w1 = PI * 0.5;
            w2 = PI;
        }
        const Phi ph1 = phi (w1);
        const Phi ph2 = phi (w2);
        M << ph0.p0, ph0.p1, ph0.p2,
             ph1.p0, ph1.p1, ph1.p2,
             ph2.p0, ph2.p1, ph2.p2;
        rhs << rhs0, rhs_at (w1, ph1), rhs_at (w2, ph2);
        qr.compute (M);
        const Eigen::Vector3d B = solve_3x3 (qr, rhs);
        B0 = B (0);
        B1 = B (1);
        B2 = B (2);
        if (B0 > 0.0 && B1 > 0.0)
        {
            W = (std::sqrt (B0) + std::sqrt (B1)) * 0.5;
            valid = W * W + B2 > 0.0;
        }
        w2 = (w2 + PI) * 0.5;
    }
    // Without a valid solution the square roots below would be of negative
    // numbers: keep whatever section the caller had.
    if (! valid)
        return false;

    const double b0 = (W + std::sqrt (W * W + B2)) * 0.5;
    const double b1 = (std::sqrt (B0) - std::sqrt (B1)) * 0.5;
    const double b2 = -B2 / (4.0 * b0);
    return finish (b0, b1, b2);
}

bool design_peak_fallback (float fs, float f, float q, float gain, Biquad_Coefficients& out) noexcept
{
    const float w = std::max (f, 2.0f) * 6.2831855f / fs;
    const float s = std::sin (w);
    const float c = std::cos (w);
    const float A = std::sqrt (std::max (gain, 1e-15f));
    const float alpha = s / (2.0f * q);
    return store (out, 1.0f + alpha * A, -2.0f * c, 1.0f - alpha * A,
                  1.0f + alpha / A, -2.0f * c, 1.0f - alpha / A);
}

bool design_coeff (float fs, float f, float q, float gain, int shape, Biquad_Coefficients& out) noexcept
{
    switch (shape)
    {
        case Band_Shape::low_cut_24:
        case Band_Shape::low_cut_12:
            return design_matched_high_pass (fs, f, q, out);
        case Band_Shape::low_shelf:
            return design_matched_shelf (fs, f, q, gain, true, out);
        case Band_Shape::peak:
            return design_matched_bell (fs, f, q, gain, out);
        case Band_Shape::high_shelf:
            return design_matched_shelf (fs, f, q, gain, false, out);
        case Band_Shape::high_cut_12:
        case Band_Shape::high_cut_24:
            return design_matched_low_pass (fs, f, q, out);
        default:
            return design_peak_fallback (fs, f, q, gain, out);
    }
}

Coefficients_Ptr make_coeff (const float& fs, const float& f, const float& q, const float& gain, const int& shape)
{
    Biquad_Coefficients c;
    const bool ok = design_coeff (fs, f, q, gain, shape, c);
    return to_ptr (ok, c);
}

Coefficients_Ptr make_vicanek_shelf_with_q (double fs, double f, double q, double gain, bool is_low)
{
    Biquad_Coefficients c;
    const bool ok = design_matched_shelf (fs, f, q, gain, is_low, c);
    return to_ptr (ok, c);
}

Coefficients_Ptr make_vicanek_high_cut (double fs, double f, double q, double)
{
    Biquad_Coefficients c;
    const bool ok = design_matched_low_pass (fs, f, q, c);
    return to_ptr (ok, c);
}

Coefficients_Ptr make_vicanek_low_cut (double fs, double f, double q, double)
{
    Biquad_Coefficients c;
    const bool ok = design_matched_high_pass (fs, f, q, c);
    return to_ptr (ok, c);
}

Coefficients_Ptr make_vicanek_bandpass (double fs, double f, double q, double)
{
    Biquad_Coefficients c;
    const bool ok = design_matched_band_pass (fs, f, q, c);
    return to_ptr (ok, c);
}

float band_shape_response (const float& gain, const float& freq, const float& q, const int& shape,
                           const double& fs, const float& fe)
{
    return Band_Shape_Prototype (gain, freq, q, shape, fs).at_x2 (Band_Shape_Prototype::x2_of (fe, fs));
}

// The prototype in X = (2 pi fe / fs)^2, W = (2 pi f / fs)^2:
// cuts: den = W^2 + W (1/Q^2 - 2) X + X^2, X^2/den (high-pass), W^2/den (low-pass);
// shelves: S = (A W^2 + k X + X^2) / (W^2 + A X^2 + k X) with A = sqrt(g),
// k = sqrt(A) W (1/q^2 - 2) for the shelf's own q; A S (low), A / S (high);
// bell: (W^2 + W (A/Q^2 - 2) X + X^2) / (W^2 + W (1/(A Q^2) - 2) X + X^2).
// Products group left to right, so W (..) X is (W (..)) X and W (..) is a
// per-band constant.
Band_Shape_Prototype::Band_Shape_Prototype (float gain, float freq, float q, int shape, double fs) noexcept
{
    const float w = (float) (TWO_PI * freq / fs);
    const float W = w * w;
    W2 = W * W;
    switch (shape)
    {
        case Band_Shape::low_cut_24:
        case Band_Shape::low_cut_12:
        case Band_Shape::high_cut_12:
        case Band_Shape::high_cut_24:
            kind = shape <= Band_Shape::low_cut_12 ? Kind::high_pass : Kind::low_pass;
            c_den = W * (1.0f / (q * q) - 2.0f);
            break;
        case Band_Shape::low_shelf:
        case Band_Shape::high_shelf:
        {
            kind = shape == Band_Shape::low_shelf ? Kind::low_shelf : Kind::high_shelf;
            A = std::sqrt (gain);
            const float sq_ = shelf_q (q);
            k = std::sqrt (A) * W * (1.0f / (sq_ * sq_) - 2.0f);
            A_W2 = A * W2;
            break;
        }
        case Band_Shape::peak:
        {
            kind = Kind::bell;
            A = std::sqrt (gain);
            const float q2 = q * q;
            c_num = W * (A / q2 - 2.0f);
            c_den = W * (1.0f / (A * q2) - 2.0f);
            break;
        }
        default:
            kind = Kind::flat;
            break;
    }
}

void Band_Shape_Prototype::at_x2 (const float* X, int n, float* out) const noexcept
{
    // One loop per shape so that each vectorises.
    switch (kind)
    {
        case Kind::high_pass:
            for (int i = 0; i < n; ++i)
                out[i] = high_pass (X[i]);
            break;
        case Kind::low_pass:
            for (int i = 0; i < n; ++i)
                out[i] = low_pass (X[i]);
            break;
        case Kind::low_shelf:
            for (int i = 0; i < n; ++i)
                out[i] = low_shelf (X[i]);
            break;
        case Kind::high_shelf:
            for (int i = 0; i < n; ++i)
                out[i] = high_shelf (X[i]);
            break;
        case Kind::bell:
            for (int i = 0; i < n; ++i)
                out[i] = bell (X[i]);
            break;
        default:
            for (int i = 0; i < n; ++i)
                out[i] = 1.0f;
            break;
    }
}

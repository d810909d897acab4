#pragma once

#include <juce_dsp/juce_dsp.h>
#include <cmath>
#include <complex>

// Shape codes of an equaliser band.
namespace Band_Shape
{
enum : int
{
    low_cut_24 = 0,
    low_cut_12 = 1,
    low_shelf = 2,
    peak = 3,
    high_shelf = 4,
    high_cut_12 = 5,
    high_cut_24 = 6
};

inline bool is_cut (int shape) noexcept { return shape == low_cut_24 || shape == low_cut_12 || shape == high_cut_12 || shape == high_cut_24; }
inline bool is_24db (int shape) noexcept { return shape == low_cut_24 || shape == high_cut_24; }
} // namespace Band_Shape

// The two stages of a fourth-order Butterworth filter, and the Q of the
// listen designs of the 12 dB cuts.
constexpr double BUTTERWORTH_Q1 = 1.3065629648763764;
constexpr double BUTTERWORTH_Q2 = 0.541196100146197;
constexpr float SECOND_STAGE_Q_24DB = 0.5411961f;
constexpr float LISTEN_CUT_Q = 0.71f;

// One normalised second-order section (a0 = 1). Kept in double precision:
// in single precision a low band at four times the host rate has its poles
// and zeros so close to z = 1 that rounding alone moves its gain by decibels
// or puts a pole outside the unit circle.
struct Biquad_Coefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    bool operator== (const Biquad_Coefficients& o) const noexcept
    {
        return b0 == o.b0 && b1 == o.b1 && b2 == o.b2 && a1 == o.a1 && a2 == o.a2;
    }
    bool operator!= (const Biquad_Coefficients& o) const noexcept { return ! (*this == o); }

    // Divides by a0; a0 = 0 gives the all-zero section, as JUCE does.
    static Biquad_Coefficients from_raw (double b0, double b1, double b2, double a0, double a1, double a2) noexcept;

    // Exact pass-through: no poles, so no state can ring on.
    static Biquad_Coefficients identity() noexcept { return {}; }

    bool is_finite() const noexcept
    {
        return std::isfinite (b0) && std::isfinite (b1) && std::isfinite (b2) && std::isfinite (a1) && std::isfinite (a2);
    }
};

// Transposed direct form II section with its own fixed state, so installing
// new coefficients never allocates.
struct Biquad
{
    Biquad_Coefficients c;
    double s1 = 0.0, s2 = 0.0;

    double process (double x) noexcept
    {
        const double y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }

    void reset() noexcept { s1 = s2 = 0.0; }
    bool state_is_finite() const noexcept { return std::isfinite (s1) && std::isfinite (s2); }

    // Complex response at normalised angle w (radians per sample).
    std::complex<double> response (double w) const noexcept;
};

// Matched second-order designs. Each returns false, leaving `out` untouched,
// when the result would not be a finite section. Above MATCHED_ANGLE_LIMIT
// each of them gives design_warped_prototype of its prototype instead.
bool design_matched_high_pass (double fs, double f, double q, Biquad_Coefficients& out) noexcept;
bool design_matched_low_pass (double fs, double f, double q, Biquad_Coefficients& out) noexcept;
bool design_matched_band_pass (double fs, double f, double q, Biquad_Coefficients& out) noexcept;
bool design_matched_bell (double fs, double f, double q, double gain, Biquad_Coefficients& out) noexcept;
// Also false when none of the matching attempts gives a valid solution.
bool design_matched_shelf (double fs, double f, double q, double gain, bool is_low, Biquad_Coefficients& out) noexcept;
// Normalised angle (2 pi f / fs) above which the matched designs stop
// following their prototypes: their impulse-invariant poles alias past the
// Nyquist frequency and a cut turns into a boost. 0.455 of the rate, so every
// band of 20 kHz or less keeps its matched design from 44.1 kHz up.
constexpr double MATCHED_ANGLE_LIMIT = 0.91 * 3.141592653589793;

// The analogue prototypes of the matched designs.
enum class Prototype : int
{
    high_pass,
    low_pass,
    band_pass,
    bell,
    low_shelf,
    high_shelf
};

// A section whose squared magnitude at angle w is exactly the prototype's
// at a frequency warped by X = 4x / (1 - mu x), with X = (2 pi f' / fs)^2
// and x = sin^2(w/2): the prototype's two quadratics in X become two
// quadratics in x, so the section exists for every frequency, above the
// Nyquist frequency too. mu is picked from a few candidates (the most
// accurate at low frequencies first) so that the section lies as little as
// possible above the prototype. Allocates nothing; false for a section that
// is not finite.
bool design_warped_prototype (Prototype kind, double fs, double f, double q, double gain, Biquad_Coefficients& out) noexcept;

// Cookbook peaking section, single precision.
bool design_peak_fallback (float fs, float f, float q, float gain, Biquad_Coefficients& out) noexcept;
// The section of one band shape; any code outside 0..6 gets the peaking fallback.
bool design_coeff (float fs, float f, float q, float gain, int shape, Biquad_Coefficients& out) noexcept;

// Reference-counted JUCE sections for callers off the audio thread. A design
// without a valid result yields the identity section.
using Coefficients_Ptr = juce::dsp::IIR::Coefficients<float>::Ptr;
Coefficients_Ptr make_coeff (const float& fs, const float& f, const float& q, const float& gain, const int& shape);
Coefficients_Ptr make_vicanek_shelf_with_q (double fs, double f, double q, double gain, bool is_low);
Coefficients_Ptr make_vicanek_high_cut (double fs, double f, double q, double unused);
Coefficients_Ptr make_vicanek_low_cut (double fs, double f, double q, double unused);
Coefficients_Ptr make_vicanek_bandpass (double fs, double f, double q, double unused);

// The shelf's own Q, which moves with the square root of the set Q.
inline float shelf_q (double q) noexcept
{
    return (float) (std::sqrt (q * 1.4142135623730951) / 1.4142135623730951);
}

// The analogue prototype of one band shape at frequency fe: the squared
// magnitude of one stage for the cuts, a value equal to the gain on a shelf's
// plateau and at a bell's centre, 1 for unknown shapes.
float band_shape_response (const float& gain, const float& freq, const float& q, const int& shape,
                           const double& fs, const float& fe);

// band_shape_response for one band at many frequencies: the terms that do
// not depend on the evaluation frequency are worked out once, and the
// per-frequency part is a branch-free loop per shape. Every value is the
// same float band_shape_response gives, operation for operation.
class Band_Shape_Prototype
{
public:
    Band_Shape_Prototype (float gain, float freq, float q, int shape, double fs) noexcept;

    // The squared normalised evaluation frequency X the prototype is a
    // rational function of.
    static float x2_of (float fe, double fs) noexcept
    {
        const float x = (float) (6.283185307179586 * fe / fs);
        return x * x;
    }

    float at_x2 (float X) const noexcept
    {
        switch (kind)
        {
            case Kind::high_pass: return high_pass (X);
            case Kind::low_pass: return low_pass (X);
            case Kind::low_shelf: return low_shelf (X);
            case Kind::high_shelf: return high_shelf (X);
            case Kind::bell: return bell (X);
            default: return 1.0f;
        }
    }

    // out[i] = at_x2 (X[i]) for i < n.
    void at_x2 (const float* X, int n, float* out) const noexcept;

private:
    enum class Kind { high_pass, low_pass, low_shelf, high_shelf, bell, flat };

    float den (float X) const noexcept { return W2 + c_den * X + X * X; }
    float high_pass (float X) const noexcept { return X * X / den (X); }
    float low_pass (float X) const noexcept { return W2 / den (X); }
    float shelf (float X) const noexcept { return (A_W2 + k * X + X * X) / (W2 + A * (X * X) + k * X); }
    float low_shelf (float X) const noexcept { return A * shelf (X); }
    float high_shelf (float X) const noexcept { return A / shelf (X); }
    float bell (float X) const noexcept { return (W2 + c_num * X + X * X) / den (X); }

    Kind kind = Kind::flat;
    // W2 = W^2 for W = (2 pi f / fs)^2; c_num, c_den: the factors of X in
    // the numerator and denominator; A, k, A_W2: the shelves' terms.
    float W2 = 0.0f, c_num = 0.0f, c_den = 0.0f, A = 1.0f, k = 0.0f, A_W2 = 0.0f;
};

// Normalised band scales shared with the editor: frequency over 20 Hz to
// 20 kHz, Q over 0.025 to 40, gain over +-30 dB.
constexpr double first_q_24dB_nom = 0.5362440347671509; // Q 1.306563
constexpr float ini_q_nom = 0.4530245f;                // Q 0.70711
constexpr float FREQ_NOM_OF_10_HZ = -0.10034333f;

namespace EQ_Scale
{
inline float freq_to_nom (float f) noexcept { return f > 0.0f ? std::log2 (f / 20.0f) / 9.965784f : 0.0f; }
inline float q_to_nom (float q) noexcept { return q > 0.0f ? std::log2 (q / 0.025f) / 10.643856f : 0.0f; }
inline float gain_db_to_nom (float db) noexcept { return (db + 30.0f) / 60.0f; }
inline float nom_to_freq (float n) noexcept { return 20.0f * std::exp2 (n * 9.965784f); }
inline float nom_to_q (float n) noexcept { return 0.025f * std::exp2 (n * 10.643856f); }
// Linear gain of a dB value, exactly 0 at or below -100 dB.
inline float db_to_linear (float db) noexcept { return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f; }
inline float nom_to_gain (float n) noexcept { return db_to_linear (n * 60.0f - 30.0f); }
// Displayed dB of a linear gain, not below -100.
inline float linear_to_db (float g) noexcept { return g > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (g)) : -100.0f; }

// First-stage Q of a 24 dB band whose normalised Q is n: Q 0.70711 gives the
// Butterworth pair with the fixed second stage.
inline float q1_of_nom (float n) noexcept
{
    return (float) (0.025 * std::exp2 ((first_q_24dB_nom + (n - ini_q_nom)) * 10.643856));
}
inline float q1_of_q (float q) noexcept { return q1_of_nom (q_to_nom (q)); }
} // namespace EQ_Scale

#include "dsp/Auto_Gain.h"

namespace
{
// The axis frequencies fe(x) = 20 * 2^(9.965784 x) of every refinement point,
// in point order; the same for every band and rate, so worked out once at
// load time rather than on the audio thread.
struct Axis
{
    float fe[TRAPEZOID_POINTS];

    Axis() noexcept
    {
        for (int p = 0; p < TRAPEZOID_POINTS; ++p)
            fe[p] = 20.0f * std::exp2 (9.965784f * (float) trapezoid_point (p));
    }
};

const Axis axis;

// The band's response at a run of points; a 24 dB cut multiplies its two
// stages in single precision.
struct Band_Response
{
    Band_Shape_Prototype first, second;
    bool two;
    double rate;

    void operator() (int p, int count, double* out) const noexcept
    {
        float X[TRAPEZOID_CHUNK], a[TRAPEZOID_CHUNK], b[TRAPEZOID_CHUNK];
        const float* fe = axis.fe + p;
        for (int i = 0; i < count; ++i)
            X[i] = Band_Shape_Prototype::x2_of (fe[i], rate);
        first.at_x2 (X, count, a);
        if (two)
        {
            second.at_x2 (X, count, b);
            for (int i = 0; i < count; ++i)
                out[i] = a[i] * b[i];
        }
        else
        {
            for (int i = 0; i < count; ++i)
                out[i] = a[i];
        }
    }
};
} // namespace

double auto_gain_mean (float gain, float freq, float q, int shape, double rate, int* evaluations)
{
    const bool two = Band_Shape::is_24db (shape);
    const Band_Response y { { gain, freq, two ? EQ_Scale::q1_of_q (q) : q, shape, rate },
                            { gain, freq, SECOND_STAGE_Q_24DB, two ? shape : -1, rate },
                            two,
                            rate };
    return trapezoid_mean_batched (y, evaluations);
}

float auto_gain_factor (double mean, int shape)
{
    float u;
    if (Band_Shape::is_cut (shape))
    {
        const float m = mean > 0.0 ? std::max (-100.0f, 20.0f * std::log10 ((float) mean)) : -100.0f;
        const float w = Band_Shape::is_24db (shape) ? 0.4f : 0.65f;
        u = EQ_Scale::db_to_linear (w * m);
    }
    else
    {
        u = (float) mean;
    }
    const float r = 1.0f / u;
    return r < 1.0f ? std::sqrt (r) : std::pow (r, 0.6f);
}

float calc_auto_gain (const float& gain, const float& freq, const float& q, const int& shape, double rate)
{
    return auto_gain_factor (auto_gain_mean (gain, freq, q, shape, rate), shape);
}

#include "dsp/Auto_Gain.h"

namespace
{
struct Band_Response
{
    float gain, freq, q, q1;
    int shape;
    double rate;

    double operator() (double x) const noexcept
    {
        const float fe = 20.0f * std::exp2 (9.965784f * (float) x);
        if (Band_Shape::is_24db (shape))
            return band_shape_response (gain, freq, q1, shape, rate, fe)
                   * band_shape_response (gain, freq, SECOND_STAGE_Q_24DB, shape, rate, fe);
        return band_shape_response (gain, freq, q, shape, rate, fe);
    }
};
} // namespace

double auto_gain_mean (float gain, float freq, float q, int shape, double rate)
{
    const Band_Response y { gain, freq, q, EQ_Scale::q1_of_q (q), shape, rate };
    return trapezoid_mean (y);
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

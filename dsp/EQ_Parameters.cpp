// The band record's defaults, the second channel's frequency for a balance,
// and the band's filter state.
#include "dsp/EQ_Parameters.h"

// Works on the normalised scale, so a balance of 0.5 lands halfway between the band's own position
// and the end of the range; a negative balance stays at that end.
float second_channel_freq_nom (int shape, float freq_nom, float balance, double rate) noexcept
{
    switch (shape)
    {
        case Band_Shape::low_cut_24:
        case Band_Shape::low_cut_12:
            return balance >= 0.0f ? (freq_nom - FREQ_NOM_OF_10_HZ) * balance + FREQ_NOM_OF_10_HZ : FREQ_NOM_OF_10_HZ;
        case Band_Shape::high_cut_12:
        case Band_Shape::high_cut_24:
        {
            // Capped at 1 so that a high rate cannot push the cut past the scale. With top 1.0,
            // freq_nom 0.6 and balance 0.5 the result is 1.0 + 0.5 * (0.6 - 1.0) = 0.8.
            const float top = std::min (EQ_Scale::freq_to_nom ((float) (rate * 0.5)), 1.0f);
            return balance >= 0.0f ? top + balance * (freq_nom - top) : top;
        }
        default:
            // Bells and shelves share one frequency; for them the balance acts on the second
            // channel's gain only.
            return freq_nom;
    }
}

// Each current value starts equal to its target, so a new band has nothing to glide. The
// initialisers read members set before them, so the targets must stay declared ahead of the
// current values.
EQ_Band_Record::EQ_Band_Record (int shape_, float freq_, double rate) noexcept
    : shape (shape_),
      balance (0.0f),
      stereo_mode (0),
      enabled (false),
      gain (1.0f),
      freq (freq_),
      q (EQ_INITIAL_Q),
      gain_nom (0.5f),
      freq_nom (EQ_Scale::freq_to_nom (freq_)),
      q_nom (EQ_Scale::q_to_nom (EQ_INITIAL_Q)),
      gain_nom2 (0.5f),
      freq_nom2 (second_channel_freq_nom (shape_, EQ_Scale::freq_to_nom (freq_), 0.0f, rate)),
      fade_target (0.0f),
      gain_nom_current (gain_nom.load()),
      freq_nom_current (freq_nom.load()),
      q_nom_current (q_nom.load()),
      gain_nom2_current (gain_nom2.load()),
      freq_nom2_current (freq_nom2.load()),
      fade_value (0.0f),
      fading (false),
      listen (false),
      gain_db (0.0f),
      gain2 (1.0f),
      freq2 (EQ_Scale::nom_to_freq (freq_nom2.load())),
      listen_edge_freq (freq_),
      listen_high_freq (freq_),
      listen_low_freq (freq_),
      auto_gain (1.0f),
      auto_gain2 (1.0f),
      two_stage (Band_Shape::is_24db (shape_))
{
}

Biquad& Band::filter (int slot) noexcept
{
    switch (slot)
    {
        case slot_ch0_stage1: return ch0_stage1;
        case slot_ch0_stage2: return ch0_stage2;
        case slot_ch1_stage1: return ch1_stage1;
        default: return ch1_stage2;
    }
}

Biquad_Coefficients& Band::pending (int slot) noexcept
{
    switch (slot)
    {
        case slot_ch0_stage1: return pending_ch0_stage1;
        case slot_ch0_stage2: return pending_ch0_stage2;
        case slot_ch1_stage1: return pending_ch1_stage1;
        default: return pending_ch1_stage2;
    }
}

void Band::reset_filters() noexcept
{
    ch0_stage1.reset();
    ch0_stage2.reset();
    ch1_stage1.reset();
    ch1_stage2.reset();
}

void Band::reset_second_stages() noexcept
{
    ch0_stage2.reset();
    ch1_stage2.reset();
}

void Band::install_pending (bool two_stage) noexcept
{
    ch0_stage1.c = pending_ch0_stage1;
    ch1_stage1.c = pending_ch1_stage1;
    // These sections did not come from a glide step, so the old recipes no longer describe them;
    // an empty recipe makes the next step design afresh.
    installed[slot_ch0_stage1] = installed[slot_ch1_stage1] = {};
    // A one-stage band keeps its second-stage coefficients, and therefore their recipes too.
    if (two_stage)
    {
        ch0_stage2.c = pending_ch0_stage2;
        ch1_stage2.c = pending_ch1_stage2;
        installed[slot_ch0_stage2] = installed[slot_ch1_stage2] = {};
    }
}

#pragma once

#include <cstdint>

#include <juce_dsp/juce_dsp.h>

#include "dsp/Processor_Rate.h"

// Tube-style saturator: an odd power series, an asymmetric stage whose
// curvature follows the direction of travel and a hard limit at 0.52 scaled
// to full scale, with noise-shaped dither. Above 1.9 x 44.1 kHz pairs of
// samples are averaged before the non-linear stages. Double precision inside.
class Tube_Processor final : public Processor_Rate
{
public:
    Tube_Processor();

    // Channels 0 and 1 of the block; a mono block is processed as its left channel.
    virtual void processReplacing (const juce::dsp::AudioBlock<float>& block);

    // Initial state: histories cleared, amount 0.5.
    // Seeds must be non-zero (xorshift would stay at zero).
    void reset (std::uint32_t seed_l, std::uint32_t seed_r);
    // 0..1; anything else keeps the current value.
    void set_tube_amount (float amount) noexcept
    {
        if (amount >= 0.0f && amount <= 1.0f)
            tube_amount = amount;
    }

    float get_tube_amount() const noexcept { return tube_amount; }
    bool averaging_active() const noexcept { return overallscale > 1.9; }

private:
    double prev_in_l = 0, prev_in_r = 0;
    double prev_mid_l = 0, prev_mid_r = 0;
    double prev_l = 0, prev_r = 0;
    std::uint32_t fpd_l = 17, fpd_r = 31;
    float tube_amount = 0.5f;
};

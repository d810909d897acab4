#pragma once

#include <cstdint>

#include <juce_dsp/juce_dsp.h>

#include "dsp/Processor_Rate.h"

// Console-style saturator: two low-pass sections around a drive-blended pair
// of sine shapers, a golden-ratio slew predictor and noise-shaped dither.
// Double precision inside; the block is processed in place.
class Clip_Processor final : public Processor_Rate
{
public:
    Clip_Processor();

    // Channels 0 and 1 of the block; a mono block is processed as its left channel.
    virtual void processReplacing (const juce::dsp::AudioBlock<float>& block);
    // 0: console type, 1: drive (both 0..1).
    virtual void setParameter (int index, float value);

    // Initial state: histories and filters cleared, console type 0.5, drive 0.75.
    // Seeds must be non-zero (xorshift would stay at zero).
    void reset (std::uint32_t seed_l, std::uint32_t seed_r);

    float get_console_type() const noexcept { return console_type; }
    float get_drive() const noexcept { return drive; }
    double get_threshold() const noexcept { return threshold; }
    double get_cutoff() const noexcept { return cutoff; }
    // True while the two low-pass sections run (cutoff below Nyquist).
    bool filters_active() const noexcept;

private:
    void update_console_type() noexcept;

    std::uint32_t fpd_l = 17, fpd_r = 31;
    double h0_l = 0, h1_l = 0, h2_l = 0;
    double h0_r = 0, h1_r = 0, h2_r = 0;
    double biquad_a[15] {};
    double biquad_b[15] {};
    double threshold = 0.84934656;
    double cutoff = 23011.0;
    float console_type = 0.5f;
    float drive = 0.75f;
};

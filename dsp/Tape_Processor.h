#pragma once

#include <cstdint>

#include <juce_dsp/juce_dsp.h>

#include "dsp/Processor_Rate.h"

// Tape emulation: wow/flutter delay with randomised speed, a nine-stage bias
// cascade, two-band saturation, a resonant head bump and noise-shaped dither.
// Double precision inside; the block is processed in place.
class Tape_Processor final : public Processor_Rate
{
public:
    static constexpr int DELAY_SIZE = 1001;
    // The write position cycles over 0..999; the last element is spare.
    static constexpr int DELAY_CYCLE = 1000;
    static constexpr double MAX_FLUTTER_DEPTH = 498.0;

    Tape_Processor();

    // Channels 0 and 1 of the block; a mono block is processed as its left channel.
    virtual void processReplacing (const juce::dsp::AudioBlock<float>& block);
    // Index 1 to 7 (all 0..1); other indexes are ignored.
    virtual void setParameter (int index, float value);

    // Initial state: everything cleared, p1..p7 = 0.5 then p3 = 0.1.
    // Seeds must be non-zero (xorshift would stay at zero).
    void reset (std::uint32_t seed_l, std::uint32_t seed_r);

    float get_parameter (int index) const noexcept;
    // The processor's inline double sine and cosine (|x| below 8).
    static double sine_of (double x) noexcept;
    static double cosine_of (double x) noexcept;
    int get_write_index() const noexcept { return write_index; }

private:
    struct Bias_Stage
    {
        double g_l = 0, g_r = 0, threshold = 0;
    };

    float p1 = 0.5f, p2 = 0.5f, p3 = 0.1f, p4 = 0.5f, p5 = 0.5f, p6 = 0.5f, p7 = 0.5f;
    double delay_l[DELAY_SIZE] {};
    double delay_r[DELAY_SIZE] {};
    int write_index = 0;
    double sweep_l = 0, sweep_r = 0;
    double next_max_l = 0.5, next_max_r = 0.5;
    Bias_Stage bias_stages[9];
    double enc_l = 0, mid_l = 0, enc_r = 0, mid_r = 0;
    double bump_l = 0, bump_r = 0;
    double bump_a[15] {};
    double bump_b[15] {};
    std::uint32_t fpd_l = 17, fpd_r = 31;
};

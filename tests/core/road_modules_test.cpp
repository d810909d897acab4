#include "tests/support/test_helpers.h"

using test::make_buffer;
using test::make_processor;
using test::process;
using test::set_param;
using test::settle;

// The distortion stage runs after the four modules, also inside oversampling.
TEST (Road_Modules, DistortionRunsInTheChainAtBothRates)
{
    for (bool os : { false, true })
    {
        auto p = make_processor (48000.0, 512);
        set_param (*p, "oversampling enabled", os ? 1.0f : 0.0f);
        set_param (*p, "distortion enabled", 1.0f);
        set_param (*p, "distortion threshold", -24.0f);
        settle (*p, 60);

        juce::AudioBuffer<float> out;
        for (int k = 0; k < 8; ++k)
        {
            auto b = make_buffer (*p, 512);
            for (int i = 0; i < 512; ++i)
            {
                const float x = 0.9f * (float) std::sin (juce::MathConstants<double>::twoPi * 200.0 * (k * 512 + i) / 48000.0);
                b.setSample (0, i, x), b.setSample (1, i, x);
            }
            process (*p, b);
            out = b;
        }
        EXPECT_TRUE (test::all_finite (out));
        // Driven 24 dB into the clipper, a 0.9 sine comes out squared off: its
        // peak stays near the threshold-compensated ceiling while its RMS rises
        // toward the peak.
        const float peak = out.getMagnitude (0, 0, 512);
        const float rms = out.getRMSLevel (0, 0, 512);
        EXPECT_GT (rms / peak, 0.8f) << (os ? "oversampled" : "base rate");
        EXPECT_GT (p->processor_info.distortion_level.load(), 0.0f);
    }
}

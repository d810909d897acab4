#pragma once

#include <cmath>

#include <juce_dsp/juce_dsp.h>

// The working rate of a distortion processor and its ratio to 44.1 kHz, which
// the processors' constants were set for.
class Processor_Rate
{
public:
    // Rates that are not positive and finite are ignored.
    void set_sample_rate (double rate) noexcept
    {
        if (! (rate > 0.0) || ! std::isfinite (rate))
            return;
        sample_rate = rate;
        overallscale = rate * 2.2675736961451248e-05;
    }

    double get_sample_rate() const noexcept { return sample_rate; }

protected:
    // The two channels a block is processed as, a mono block's one channel
    // standing for both; false for a block without channels or samples.
    static bool stereo_channels (const juce::dsp::AudioBlock<float>& block, float*& left, float*& right) noexcept
    {
        if (block.getNumChannels() == 0 || block.getNumSamples() == 0)
            return false;
        left = block.getChannelPointer (0);
        right = block.getNumChannels() > 1 ? block.getChannelPointer (1) : left;
        return true;
    }

    double sample_rate = 44100.0;
    double overallscale = 1.0;
};

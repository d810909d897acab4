#pragma once

#include <cmath>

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
    double sample_rate = 44100.0;
    double overallscale = 1.0;
};

// The gliding runs of a band: a run of samples stepped, designed and filtered
// at once while the band's values glide.
#pragma once

#include "dsp/EQ_Parameters.h"

namespace EQ_Glide
{
// Whether any of the band's five gliding values is still away from its
// target.
bool values_move (const EQ_Band_Record& p) noexcept;

// One gliding run of up to Glide_Design::max_run samples from x0 and x1
// (either may be null: that channel is not processed, and its sections wait
// for the glide's last step). Returns the samples done; the run ends early
// with the step in which the glide settles.
int glide_run (Band& band, EQ_Band_Record& p, float k, double fs, float* x0, float* x1, int n, bool two_stage) noexcept;
} // namespace EQ_Glide

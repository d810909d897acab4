#pragma once

#include "dsp/Filter_Design.h"

// The sections a gliding band designs every sample, for a run of consecutive
// samples at once. They are the matched designs of design_coeff, with the
// squared magnitudes written as polynomials in x = sin^2(w/2) whose terms are
// formed without cancellation (1 - t from expm1, 1 - cos from sin^2), so that
// they keep double precision where poles and zeros crowd z = 1: low bands and
// oversampled rates. Each sample of a run is one vector lane; a lane's result
// depends only on its own inputs.
namespace Glide_Design
{
enum Kind : int
{
    high_pass,
    low_pass,
    bell,
    low_shelf,
    high_shelf
};

constexpr int max_run = 64;

struct Run
{
    double b0[max_run], b1[max_run], b2[max_run], a1[max_run], a2[max_run];
    // False where the sample has no finite section (the caller keeps the
    // previous one, as for any failed design).
    bool ok[max_run];
};

// n <= max_run sections of one kind at rate fs from each sample's frequency
// (Hz), Q and linear gain (the cuts ignore the gain). True if every sample
// got its section.
bool design_run (Kind kind, double fs, const float* f, const float* q, const float* g, int n, Run& out) noexcept;

// The same design for one sample, in plain scalar code: the run's fallback
// for the samples its vector lanes do not cover (frequencies above
// MATCHED_ANGLE_LIMIT, which get design_warped_prototype, and shelves that
// need more than the first matching attempt).
bool design_one (Kind kind, double fs, float f, float q, float g, Biquad_Coefficients& out) noexcept;

// Which vector code design_run uses; the wide one only where the CPU has it.
enum class Isa
{
    baseline,
    wide
};
Isa isa() noexcept;
// Tests run both; returns the previous choice. Not for the audio thread.
Isa use_isa (Isa wanted) noexcept;
} // namespace Glide_Design

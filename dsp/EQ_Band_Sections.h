// The section recipes of a band and the helpers that choose and design them,
// shared by the band listener and the gliding runs.
#pragma once

#include <utility>

#include "dsp/EQ_Parameters.h"

namespace EQ_Sections
{
// The values one design is made from: both channels' gain and frequency and
// the first stage's Q.
struct Band_Values
{
    float g1, f1, g2, f2, qd;
};

// Channel 0 (a) and channel 1 (b) by stereo mode: left and mid keep the first
// setting and right and side the second; modes 2 and 4 exchange them, and
// mode 0 gives both channels the first.
template <typename V>
void order_by_stereo_mode (int mode, V& fa, V& ga, V& fb, V& gb) noexcept
{
    if (mode == 2 || mode == 4)
    {
        std::swap (fa, fb);
        std::swap (ga, gb);
    }
    else if (mode != 1 && mode != 3)
    {
        fb = fa;
        gb = ga;
    }
}

// The sections of the four slots (channel 0 stage 1 and 2, channel 1 stage 1
// and 2); a listened band also gets its display edges.
void choose_sections (EQ_Band_Record& p, int shape, int mode, bool listen, double fs, const Band_Values& v,
                      Section_Recipe (&s)[4]) noexcept;

// Designs the wanted slots into `targets`. A slot whose design fails keeps
// what it had. With `installed` given, slots whose inputs did not change are
// skipped.
void design_slots (const Section_Recipe (&s)[4], const bool (&want)[4], double fs,
                   Biquad_Coefficients* const (&targets)[4], Section_Recipe* installed) noexcept;

// A glide step designs into the filters only what moved; at a new rate
// nothing installed counts as designed.
inline void forget_installed_at_new_rate (Band& band, double fs) noexcept
{
    if (band.installed_rate != fs)
    {
        for (auto& s : band.installed)
            s = {};
        band.installed_rate = fs;
    }
}
} // namespace EQ_Sections

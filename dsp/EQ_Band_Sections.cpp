// The recipe of each band shape's sections, the sections of a listened band,
// and their design into coefficients.
#include "dsp/EQ_Band_Sections.h"

#include <cmath>

namespace
{
// Turns a band's shape and values into recipes for four section slots, then the recipes into
// coefficients. choose_sections clears the slots and fills them either for normal filtering or for
// listening, where it also writes the display edges to the record. design_slots then designs the
// wanted slots, sparing work by comparing recipes with those already installed and with the other
// channel's. Recipes are therefore compared by value, and inputs that do not matter to a shape
// should be held constant in them.
constexpr double TWO_PI = 6.283185307179586;

using EQ_Sections::Band_Values;
using EQ_Sections::order_by_stereo_mode;

// The 12 and 24 dB cuts share a recipe; the steeper slope comes from the second stage. Cuts carry
// gain 1.0, so a gain change leaves their recipe equal to the installed one and causes no new
// design.
Section_Recipe shape_recipe (int shape, float f, float q, float g) noexcept
{
    switch (shape)
    {
        case Band_Shape::low_cut_24:
        case Band_Shape::low_cut_12: return { Section_Recipe::high_pass, f, q, 1.0 };
        case Band_Shape::low_shelf: return { Section_Recipe::low_shelf, f, q, g };
        case Band_Shape::peak: return { Section_Recipe::bell, f, q, g };
        case Band_Shape::high_shelf: return { Section_Recipe::high_shelf, f, q, g };
        case Band_Shape::high_cut_12:
        case Band_Shape::high_cut_24: return { Section_Recipe::low_pass, f, q, 1.0 };
        default: return { Section_Recipe::fallback, f, q, g };
    }
}

bool design_section (const Section_Recipe& s, double fs, Biquad_Coefficients& out) noexcept
{
    switch (s.kind)
    {
        case Section_Recipe::high_pass: return design_matched_high_pass (fs, s.f, s.q, out);
        case Section_Recipe::low_pass: return design_matched_low_pass (fs, s.f, s.q, out);
        case Section_Recipe::band_pass: return design_matched_band_pass (fs, s.f, s.q, out);
        case Section_Recipe::bell: return design_matched_bell (fs, s.f, s.q, s.g, out);
        case Section_Recipe::low_shelf: return design_matched_shelf (fs, s.f, s.q, s.g, true, out);
        case Section_Recipe::high_shelf: return design_matched_shelf (fs, s.f, s.q, s.g, false, out);
        case Section_Recipe::fallback: return design_peak_fallback ((float) fs, (float) s.f, (float) s.q, (float) s.g, out);
        case Section_Recipe::identity: out = Biquad_Coefficients::identity(); return true;
        default: return false;
    }
}
void choose_band_sections (int shape, int mode, const Band_Values& v, Section_Recipe (&s)[4]) noexcept
{
    // Copies, because the ordering swaps in place. With f1 = 100 and f2 = 200, mode 2 gives
    // channel 0 200 and channel 1 100, mode 1 the reverse, and mode 0 gives both 100.
    float fa = v.f1, ga = v.g1, fb = v.f2, gb = v.g2;
    order_by_stereo_mode (mode, fa, ga, fb, gb);
    s[Band::slot_ch0_stage1] = shape_recipe (shape, fa, v.qd, ga);
    s[Band::slot_ch1_stage1] = shape_recipe (shape, fb, v.qd, gb);
    // For other shapes the second-stage slots stay cleared, and design_slots passes over them.
    if (Band_Shape::is_24db (shape))
    {
        s[Band::slot_ch0_stage2] = shape_recipe (shape, fa, SECOND_STAGE_Q_24DB, ga);
        s[Band::slot_ch1_stage2] = shape_recipe (shape, fb, SECOND_STAGE_Q_24DB, gb);
    }
}

// Listening plays what the band acts on: what a cut removes, the region a
// shelf works on, the band around a bell. Both channels share the sections.
void choose_listen_sections (EQ_Band_Record& p, int shape, double fs, const Band_Values& v, Section_Recipe (&s)[4]) noexcept
{
    // Listening uses only the first setting's frequency and the Q. Both must be above zero, as
    // they end up in divisors below.
    const double f1 = v.f1;
    p.listen_edge_freq = v.f1;
    const double w = TWO_PI * f1 / fs;
    const double k = 0.5 / v.qd;
    // r to the power e is the ratio from the centre to a band edge; e shrinks it as the centre
    // nears half the sample rate. For f1 = 1000, Q = 1 and fs = 48000, k = 0.5, r is about 1.618
    // and e about 0.997, so the edges lie near 1616 and 619 Hz, with f1 as their geometric mean.
    const double r = k + std::sqrt (k * k + 1.0);
    const double e = std::sin (w) / w;
    const auto butterworth = [&s] (Section_Recipe::Kind kind, double f) {
        s[Band::slot_ch0_stage1] = { kind, f, BUTTERWORTH_Q1, 1.0 };
        s[Band::slot_ch0_stage2] = { kind, f, BUTTERWORTH_Q2, 1.0 };
    };
    const auto pass_through = [&s] {
        s[Band::slot_ch0_stage1] = { Section_Recipe::identity, 0.0, 0.0, 1.0 };
        s[Band::slot_ch0_stage2] = { Section_Recipe::identity, 0.0, 0.0, 1.0 };
    };

    switch (shape)
    {
        case Band_Shape::low_cut_24: butterworth (Section_Recipe::low_pass, f1); break;
        case Band_Shape::low_cut_12: s[Band::slot_ch0_stage1] = { Section_Recipe::low_pass, f1, LISTEN_CUT_Q, 1.0 }; break;
        case Band_Shape::low_shelf:
        {
            // The listened region reaches above f1 to the upper edge. At f1 = 20000, Q = 0.3 and
            // fs = 48000 that edge is about 25560 Hz, beyond the 24000 a low pass can be designed
            // for, so everything passes; the display still gets the computed edge.
            const double fe = f1 * std::pow (r, e);
            if (fe <= fs * 0.5)
                butterworth (Section_Recipe::low_pass, fe);
            else
                pass_through();
            p.listen_edge_freq = (float) fe;
            break;
        }
        case Band_Shape::peak:
            s[Band::slot_ch0_stage1] = { Section_Recipe::band_pass, f1, v.qd, 1.0 };
            p.listen_high_freq = (float) (f1 * std::pow (r, e));
            p.listen_low_freq = (float) (f1 * std::pow (r, -e));
            break;
        case Band_Shape::high_shelf:
        {
            // Mirrors the low shelf: the lower edge bounds the region, and below 10 Hz the high
            // pass gives way to passing everything.
            const double fe = f1 * std::pow (r, -e);
            if (fe >= 10.0)
                butterworth (Section_Recipe::high_pass, fe);
            else
                pass_through();
            p.listen_edge_freq = (float) fe;
            break;
        }
        case Band_Shape::high_cut_12: s[Band::slot_ch0_stage1] = { Section_Recipe::high_pass, f1, LISTEN_CUT_Q, 1.0 }; break;
        case Band_Shape::high_cut_24: butterworth (Section_Recipe::high_pass, f1); break;
        default: pass_through(); break;
    }
    // Equal recipes let design_slots copy channel 0's coefficients instead of designing them
    // again.
    s[Band::slot_ch1_stage1] = s[Band::slot_ch0_stage1];
    s[Band::slot_ch1_stage2] = s[Band::slot_ch0_stage2];
}
} // namespace

namespace EQ_Sections
{
void choose_sections (EQ_Band_Record& p, int shape, int mode, bool listen, double fs, const Band_Values& v,
                      Section_Recipe (&s)[4]) noexcept
{
    // Clearing first matters because the shapes with one stage write only the first-stage slots; a
    // recipe left from an earlier call would otherwise be designed.
    for (auto& recipe : s)
        recipe = {};
    if (listen)
        choose_listen_sections (p, shape, fs, v, s);
    else
        choose_band_sections (shape, mode, v, s);
}

void design_slots (const Section_Recipe (&s)[4], const bool (&want)[4], double fs,
                   Biquad_Coefficients* const (&targets)[4], Section_Recipe* installed) noexcept
{
    // True once a slot's target holds the section its recipe asks for, whether kept, copied or
    // newly designed. A skipped or failed slot stays false, so channel 1 does not copy from it.
    bool ok[4] {};
    for (int slot = 0; slot < 4; ++slot)
    {
        if (! want[slot] || s[slot].kind == Section_Recipe::none)
            continue;
        // The recipe does not contain the sample rate, so forget_installed_at_new_rate has to run
        // before this comparison when the rate may have changed.
        if (installed != nullptr && installed[slot] == s[slot])
        {
            ok[slot] = true;
            continue;
        }
        // Slot 2 pairs with 0 and slot 3 with 1, the same stage of channel 0. Going upwards
        // ensures the twin is settled first.
        const int twin = slot - 2;
        if (twin >= 0 && ok[twin] && s[twin] == s[slot])
        {
            *targets[slot] = *targets[twin];
            ok[slot] = true;
        }
        else
        {
            ok[slot] = design_section (s[slot], fs, *targets[slot]);
        }
        // Recorded only on success: after a failure the old entry stays, so the same recipe is
        // tried again at the next call.
        if (installed != nullptr && ok[slot])
            installed[slot] = s[slot];
    }
}
} // namespace EQ_Sections

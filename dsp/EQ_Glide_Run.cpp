// The gliding runs. While a band glides, a run of samples is stepped first
// (fade, glide, the values of each sample), each section slot is then
// designed for the whole run at once, and the run is filtered with every
// sample's sections: the same as stepping, designing and filtering sample by
// sample.
#include "dsp/EQ_Glide_Run.h"

#include <algorithm>
#include <cmath>

#include "dsp/EQ_Band_Filtering.h"
#include "dsp/EQ_Band_Sections.h"
#include "dsp/Glide_Design.h"

namespace
{
using EQ_Filtering::Faded;
using EQ_Filtering::Sample_Sections;
using EQ_Filtering::filter_band;
using EQ_Sections::forget_installed_at_new_rate;
using EQ_Sections::order_by_stereo_mode;

constexpr int RUN = Glide_Design::max_run;

Glide_Design::Kind glide_kind (int shape) noexcept
{
    switch (shape)
    {
        case Band_Shape::low_cut_24:
        case Band_Shape::low_cut_12: return Glide_Design::high_pass;
        case Band_Shape::low_shelf: return Glide_Design::low_shelf;
        case Band_Shape::peak: return Glide_Design::bell;
        case Band_Shape::high_shelf: return Glide_Design::high_shelf;
        default: return Glide_Design::low_pass;
    }
}

Section_Recipe::Kind recipe_kind (Glide_Design::Kind kind) noexcept
{
    switch (kind)
    {
        case Glide_Design::high_pass: return Section_Recipe::high_pass;
        case Glide_Design::low_pass: return Section_Recipe::low_pass;
        case Glide_Design::bell: return Section_Recipe::bell;
        case Glide_Design::low_shelf: return Section_Recipe::low_shelf;
        default: return Section_Recipe::high_shelf;
    }
}

Biquad_Coefficients at (const Glide_Design::Run& r, int j) noexcept
{
    return { r.b0[j], r.b1[j], r.b2[j], r.a1[j], r.a2[j] };
}

void put (Glide_Design::Run& r, int j, const Biquad_Coefficients& c) noexcept
{
    r.b0[j] = c.b0;
    r.b1[j] = c.b1;
    r.b2[j] = c.b2;
    r.a1[j] = c.a1;
    r.a2[j] = c.a2;
}

void fill_run (Glide_Design::Run& r, const Biquad_Coefficients& c, int n) noexcept
{
    for (int j = 0; j < n; ++j)
        put (r, j, c);
}

// The five gliding values of a band, in the record's order.
enum Glide_Value
{
    gain_1,
    freq_1,
    q_1,
    gain_2,
    freq_2,
    num_glide_values
};

// One gliding run of up to RUN samples: the glide law stepped for each
// sample, each sample's gains, frequencies and Q, the four section slots
// designed for the whole run, and the run filtered with them.
struct Glide_Run
{
    Glide_Run (const EQ_Band_Record& p, float k_, bool process_ch0, bool process_ch1) noexcept
        : shape (p.shape),
          mode (p.stereo_mode),
          gains (! Band_Shape::is_cut (shape)),
          two (Band_Shape::is_24db (shape)),
          kind (glide_kind (shape)),
          section_kind (recipe_kind (kind)),
          k (k_),
          cur { p.gain_nom_current, p.freq_nom_current, p.q_nom_current, p.gain_nom2_current, p.freq_nom2_current },
          start { cur[gain_1], cur[freq_1], cur[q_1], cur[gain_2], cur[freq_2] },
          target { p.gain_nom, p.freq_nom, p.q_nom, p.gain_nom2, p.freq_nom2 },
          fading (p.fading),
          fade (p.fade_value),
          fade_target (p.fade_target),
          enabled (p.enabled),
          exists { true, two, true, two },
          processed { process_ch0, process_ch0, process_ch1, process_ch1 }
    {
    }

    // The glide law for the five values: each one further than 0.001 from
    // its target steps toward it; the run ends with the step in which the
    // last of them arrives, and then all of them sit on their targets.
    void step_values (int n) noexcept
    {
        int moving[num_glide_values], moving_count = 0;
        for (int c = 0; c < num_glide_values; ++c)
            if (std::abs (cur[c] - target[c]) > 0.001f)
                moving[moving_count++] = c;
        // Usually one value moves.
        settled = moving_count == 1 ? step_one_value (moving[0], n) : step_values_together (moving, moving_count, n);
        if (settled)
            for (int c = 0; c < num_glide_values; ++c)
                cur[c] = target[c];
    }

    // True once the value arrived.
    bool step_one_value (int c, int n) noexcept
    {
        const float t = target[c];
        float x = cur[c];
        float* out = v[c];
        bool arrived = false;
        while (count < n)
        {
            x = t + k * (x - t);
            out[count++] = x;
            if (std::abs (x - t) <= 0.001f)
            {
                arrived = true;
                break;
            }
        }
        cur[c] = x;
        moved[c] = count;
        return arrived;
    }

    // True once every value arrived.
    bool step_values_together (int (&moving)[num_glide_values], int moving_count, int n) noexcept
    {
        while (count < n && moving_count > 0)
        {
            const int j = count++;
            for (int m = 0; m < moving_count;)
            {
                const int c = moving[m];
                cur[c] = target[c] + k * (cur[c] - target[c]);
                v[c][j] = cur[c];
                moved[c] = j + 1;
                if (std::abs (cur[c] - target[c]) <= 0.001f)
                    moving[m] = moving[--moving_count];
                else
                    ++m;
            }
        }
        // Nothing moved at all: the glide settles in its first step.
        if (count == 0 && n > 0)
            count = 1;
        return moving_count == 0;
    }

    // The band's enable fade over the run, and the samples that blend the
    // filtered signal with the input.
    void step_fade() noexcept
    {
        for (int j = 0; j < count; ++j)
        {
            if (fading)
            {
                float f = fade_target + k * (fade - fade_target);
                if (std::abs (f - fade_target) <= 0.001f)
                {
                    f = fade_target;
                    fading = false;
                }
                fade = f;
            }
            fades[j] = fade;
            blend[j] = fading || ! enabled;
        }
    }

    float mapped (int c, float x) const noexcept
    {
        switch (c)
        {
            case gain_1:
            case gain_2: return EQ_Scale::nom_to_gain (x);
            case q_1: return two ? EQ_Scale::q1_of_nom (x) : EQ_Scale::nom_to_q (x);
            default: return EQ_Scale::nom_to_freq (x);
        }
    }

    // Each sample's gains, frequencies and Qs from the normalised values.
    void map_values() noexcept
    {
        for (int c = 0; c < num_glide_values; ++c)
            map_value (c);
        std::fill (q2, q2 + count, SECOND_STAGE_Q_24DB);
    }

    // v[c][j] holds the gliding value for j < moved[c]; after that the value
    // stands still, and at the settling step it is the target. Only what
    // moved is mapped anew, in a loop of independent libm calls.
    void map_value (int c) noexcept
    {
        float* out = v[c];
        if ((c == gain_1 || c == gain_2) && ! gains)
        {
            std::fill (out, out + count, 1.0f);
            return;
        }
        const int twin = c == gain_2 ? gain_1 : c == freq_2 ? freq_1 : -1;
        if (twin >= 0 && start[c] == start[twin] && target[c] == target[twin])
        {
            // The second channel's value glides with the first.
            std::copy (v[twin], v[twin] + count, out);
            return;
        }
        const int last = settled ? count - 1 : count;
        const int m = std::min (moved[c], last);
        switch (c)
        {
            case gain_1:
            case gain_2:
                for (int j = 0; j < m; ++j)
                    out[j] = EQ_Scale::nom_to_gain (out[j]);
                break;
            case q_1:
                for (int j = 0; j < m; ++j)
                    out[j] = two ? EQ_Scale::q1_of_nom (out[j]) : EQ_Scale::nom_to_q (out[j]);
                break;
            default:
                for (int j = 0; j < m; ++j)
                    out[j] = EQ_Scale::nom_to_freq (out[j]);
                break;
        }
        if (m < last)
            std::fill (out + m, out + last, m > 0 ? out[m - 1] : mapped (c, start[c]));
        if (settled)
            out[count - 1] = mapped (c, target[c]);
    }

    // Channel 0 (a) and channel 1 (b) by stereo mode.
    void assign_channels() noexcept
    {
        fa = v[freq_1];
        ga = v[gain_1];
        fb = v[freq_2];
        gb = v[gain_2];
        order_by_stereo_mode (mode, fa, ga, fb, gb);
        q1 = v[q_1];
        same = channels_alike();
    }

    bool channels_alike() const noexcept
    {
        if (fa == fb && ga == gb)
            return true;
        for (int j = 0; j < count; ++j)
            if (fa[j] != fb[j] || ga[j] != gb[j])
                return false;
        return count > 0;
    }

    // Slots 0 and 1 are channel 0's stages, 2 and 3 channel 1's.
    static bool of_ch1 (int slot) noexcept { return slot >= Band::slot_ch1_stage1; }
    const float* freqs (int slot) const noexcept { return of_ch1 (slot) ? fb : fa; }
    const float* qs (int slot) const noexcept { return (slot & 1) ? q2 : q1; }
    const float* gains_of (int slot) const noexcept { return of_ch1 (slot) ? gb : ga; }

    Section_Recipe recipe (int slot, int j) const noexcept
    {
        return { section_kind, freqs (slot)[j], qs (slot)[j], gains ? gains_of (slot)[j] : 1.0 };
    }

    // Every processed slot's sections for the run.
    void design_sections (Band& band, double fs) noexcept
    {
        for (int slot = 0; slot < 4; ++slot)
            if (exists[slot] && processed[slot])
                design_slot (band, slot, fs);
    }

    void design_slot (Band& band, int slot, double fs) noexcept
    {
        // Channel 1 as channel 0 throughout: one design for both.
        if (of_ch1 (slot) && same && use[slot - 2] != nullptr)
        {
            use[slot] = use[slot - 2];
            band.installed[slot] = band.installed[slot - 2];
            return;
        }
        auto& r = runs[slot];
        use[slot] = &r;
        if (slot_unchanged (band, slot))
        {
            // Nothing of this section moves: it keeps what it has.
            fill_run (r, band.filter (slot).c, count);
            return;
        }
        if (Glide_Design::design_run (kind, fs, freqs (slot), qs (slot), gains_of (slot), count, r))
        {
            band.installed[slot] = recipe (slot, count - 1);
            return;
        }
        keep_sections_of_failed_samples (band, slot, r);
    }

    bool slot_unchanged (const Band& band, int slot) const noexcept
    {
        const auto& installed = band.installed[slot];
        for (int j = 0; j < count; ++j)
            if (! (recipe (slot, j) == installed))
                return false;
        return true;
    }

    // A sample whose design fails keeps the section before it.
    void keep_sections_of_failed_samples (Band& band, int slot, Glide_Design::Run& r) noexcept
    {
        Biquad_Coefficients last = band.filter (slot).c;
        for (int j = 0; j < count; ++j)
        {
            if (r.ok[j])
            {
                last = at (r, j);
                band.installed[slot] = recipe (slot, j);
            }
            else
            {
                put (r, j, last);
            }
        }
    }

    // Filters the processed channels with each sample's sections, blended
    // with the input while fading.
    void filter (Band& band, float* x0, float* x1, bool two_stage) const noexcept
    {
        const Glide_Design::Run* held_second[2] {};
        Glide_Design::Run held[2];
        if (two_stage)
            for (int ch = 0; ch < 2; ++ch)
            {
                // A second stage that the shape does not design runs as it is.
                const int slot = ch == 0 ? Band::slot_ch0_stage2 : Band::slot_ch1_stage2;
                if (processed[slot] && use[slot] == nullptr)
                {
                    fill_run (held[ch], band.filter (slot).c, count);
                    held_second[ch] = &held[ch];
                }
            }
        const Sample_Sections c[4] { { use[0] }, { two_stage ? (use[1] != nullptr ? use[1] : held_second[0]) : use[0] },
                                     { use[2] }, { two_stage ? (use[3] != nullptr ? use[3] : held_second[1]) : use[2] } };
        filter_band (band, c, x0, x1, two_stage, count, Faded { fades, blend });
    }

    // The filters keep the run's last sections.
    void install_last_sections (Band& band) const noexcept
    {
        for (int slot = 0; slot < 4; ++slot)
            if (use[slot] != nullptr)
                band.filter (slot).c = at (*use[slot], count - 1);
    }

    // The glide's last step designs every slot, so no channel is left behind.
    void design_slots_left_behind (Band& band, double fs) const noexcept
    {
        const int j = count - 1;
        for (int slot = 0; slot < 4; ++slot)
        {
            if (! exists[slot] || use[slot] != nullptr)
                continue;
            const auto r = recipe (slot, j);
            if (band.installed[slot] == r)
                continue;
            const int twin = slot - 2;
            if (twin >= 0 && band.installed[twin] == r)
            {
                band.filter (slot).c = band.filter (twin).c;
                band.installed[slot] = r;
                continue;
            }
            Glide_Design::Run one;
            Glide_Design::design_run (kind, fs, freqs (slot) + j, qs (slot) + j, gains_of (slot) + j, 1, one);
            if (one.ok[0])
            {
                band.filter (slot).c = at (one, 0);
                band.installed[slot] = r;
            }
        }
    }

    void store (Band& band, EQ_Band_Record& p) const noexcept
    {
        p.gain_nom_current = cur[gain_1];
        p.freq_nom_current = cur[freq_1];
        p.q_nom_current = cur[q_1];
        p.gain_nom2_current = cur[gain_2];
        p.freq_nom2_current = cur[freq_2];
        p.fade_value = fade;
        p.fading = fading;
        if (settled)
            band.gliding = false;
    }

    const int shape;
    const int mode;
    const bool gains; // the shape has a gain (not a cut)
    const bool two;   // the shape designs a second stage
    const Glide_Design::Kind kind;
    const Section_Recipe::Kind section_kind;
    const float k;
    float cur[num_glide_values];
    const float start[num_glide_values];
    const float target[num_glide_values];
    bool fading;
    float fade;
    const float fade_target;
    const bool enabled;
    const bool exists[4];
    const bool processed[4];

    // Each sample's value of the five (after mapping: gains, frequencies and
    // stage 1's Q), stage 2's Q, the fade and whether it blends.
    float v[num_glide_values][RUN], q2[RUN], fades[RUN];
    bool blend[RUN];
    int moved[num_glide_values] {}; // samples over which each value moved
    int count = 0;
    bool settled = false;

    const float *fa = nullptr, *ga = nullptr, *fb = nullptr, *gb = nullptr, *q1 = nullptr;
    bool same = false;

    Glide_Design::Run runs[4];
    const Glide_Design::Run* use[4] {};
};
} // namespace

namespace EQ_Glide
{
bool values_move (const EQ_Band_Record& p) noexcept
{
    const auto off = [] (float current, float target) { return std::abs (current - target) > 0.001f; };
    return off (p.gain_nom_current, p.gain_nom) || off (p.freq_nom_current, p.freq_nom) || off (p.q_nom_current, p.q_nom)
           || off (p.gain_nom2_current, p.gain_nom2) || off (p.freq_nom2_current, p.freq_nom2);
}

int glide_run (Band& band, EQ_Band_Record& p, float k, double fs, float* x0, float* x1, int n, bool two_stage) noexcept
{
    Glide_Run run (p, k, x0 != nullptr, x1 != nullptr);
    run.step_values (std::min (n, RUN));
    run.step_fade();
    run.map_values();
    run.assign_channels();
    forget_installed_at_new_rate (band, fs);
    run.design_sections (band, fs);
    run.filter (band, x0, x1, two_stage);
    run.install_last_sections (band);
    if (run.settled)
        run.design_slots_left_behind (band, fs);
    run.store (band, p);
    return run.count;
}
} // namespace EQ_Glide

#include "dsp/EQ_Parameters.h"

#include "dsp/Auto_Gain.h"
#include "dsp/Glide_Design.h"
#include "processor/Processor_Info.h"


namespace
{
constexpr double TWO_PI = 6.283185307179586;

// The values one design is made from: both channels' gain and frequency and
// the first stage's Q.
struct Band_Values
{
    float g1, f1, g2, f2, qd;
};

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

bool uses_gain (int shape, bool listen) noexcept
{
    return ! listen && ! Band_Shape::is_cut (shape);
}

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

void choose_band_sections (int shape, int mode, const Band_Values& v, Section_Recipe (&s)[4]) noexcept
{
    float fa = v.f1, ga = v.g1, fb = v.f2, gb = v.g2;
    order_by_stereo_mode (mode, fa, ga, fb, gb);
    s[Band::slot_ch0_stage1] = shape_recipe (shape, fa, v.qd, ga);
    s[Band::slot_ch1_stage1] = shape_recipe (shape, fb, v.qd, gb);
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
    const double f1 = v.f1;
    p.listen_edge_freq = v.f1;
    const double w = TWO_PI * f1 / fs;
    const double k = 0.5 / v.qd;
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
    s[Band::slot_ch1_stage1] = s[Band::slot_ch0_stage1];
    s[Band::slot_ch1_stage2] = s[Band::slot_ch0_stage2];
}

// The sections of the four slots (channel 0 stage 1 and 2, channel 1 stage 1
// and 2); a listened band also gets its display edges.
void choose_sections (EQ_Band_Record& p, int shape, int mode, bool listen, double fs, const Band_Values& v,
                      Section_Recipe (&s)[4]) noexcept
{
    for (auto& recipe : s)
        recipe = {};
    if (listen)
        choose_listen_sections (p, shape, fs, v, s);
    else
        choose_band_sections (shape, mode, v, s);
}

// Designs the wanted slots into `targets`. A slot whose design fails keeps
// what it had. With `installed` given, slots whose inputs did not change are
// skipped.
void design_slots (const Section_Recipe (&s)[4], const bool (&want)[4], double fs,
                   Biquad_Coefficients* const (&targets)[4], Section_Recipe* installed) noexcept
{
    bool ok[4] {};
    for (int slot = 0; slot < 4; ++slot)
    {
        if (! want[slot] || s[slot].kind == Section_Recipe::none)
            continue;
        if (installed != nullptr && installed[slot] == s[slot])
        {
            ok[slot] = true;
            continue;
        }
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
        if (installed != nullptr && ok[slot])
            installed[slot] = s[slot];
    }
}

bool is_swap (int from, int to) noexcept
{
    return (from == 1 && to == 2) || (from == 2 && to == 1) || (from == 3 && to == 4) || (from == 4 && to == 3);
}

bool two_stage_for (int shape, bool listen) noexcept
{
    if (listen)
        return shape == Band_Shape::low_cut_24 || shape == Band_Shape::low_shelf
               || shape == Band_Shape::high_shelf || shape == Band_Shape::high_cut_24;
    return Band_Shape::is_24db (shape);
}

// A glide step designs into the filters only what moved; at a new rate
// nothing installed counts as designed.
void forget_installed_at_new_rate (Band& band, double fs) noexcept
{
    if (band.installed_rate != fs)
    {
        for (auto& s : band.installed)
            s = {};
        band.installed_rate = fs;
    }
}

// One-pole step toward the target while further than 0.001; true once within.
inline bool glide (Relaxed<float>& current, float target, float k) noexcept
{
    float c = current;
    if (std::abs (c - target) > 0.001f)
    {
        c = target + k * (c - target);
        current = c;
    }
    return std::abs (c - target) <= 0.001f;
}
} // namespace

float second_channel_freq_nom (int shape, float freq_nom, float balance, double rate) noexcept
{
    switch (shape)
    {
        case Band_Shape::low_cut_24:
        case Band_Shape::low_cut_12:
            return balance >= 0.0f ? (freq_nom - FREQ_NOM_OF_10_HZ) * balance + FREQ_NOM_OF_10_HZ : FREQ_NOM_OF_10_HZ;
        case Band_Shape::high_cut_12:
        case Band_Shape::high_cut_24:
        {
            const float top = std::min (EQ_Scale::freq_to_nom ((float) (rate * 0.5)), 1.0f);
            return balance >= 0.0f ? top + balance * (freq_nom - top) : top;
        }
        default:
            return freq_nom;
    }
}

EQ_Band_Record::EQ_Band_Record (int shape_, float freq_, double rate) noexcept
    : shape (shape_),
      balance (0.0f),
      stereo_mode (0),
      enabled (false),
      gain (1.0f),
      freq (freq_),
      q (EQ_INITIAL_Q),
      gain_nom (0.5f),
      freq_nom (EQ_Scale::freq_to_nom (freq_)),
      q_nom (EQ_Scale::q_to_nom (EQ_INITIAL_Q)),
      gain_nom2 (0.5f),
      freq_nom2 (second_channel_freq_nom (shape_, EQ_Scale::freq_to_nom (freq_), 0.0f, rate)),
      fade_target (0.0f),
      gain_nom_current (gain_nom.load()),
      freq_nom_current (freq_nom.load()),
      q_nom_current (q_nom.load()),
      gain_nom2_current (gain_nom2.load()),
      freq_nom2_current (freq_nom2.load()),
      fade_value (0.0f),
      fading (false),
      listen (false),
      gain_db (0.0f),
      gain2 (1.0f),
      freq2 (EQ_Scale::nom_to_freq (freq_nom2.load())),
      listen_edge_freq (freq_),
      listen_high_freq (freq_),
      listen_low_freq (freq_),
      auto_gain (1.0f),
      auto_gain2 (1.0f),
      two_stage (Band_Shape::is_24db (shape_))
{
}

// ---------------------------------------------------------------------------

Biquad& Band::filter (int slot) noexcept
{
    switch (slot)
    {
        case slot_ch0_stage1: return ch0_stage1;
        case slot_ch0_stage2: return ch0_stage2;
        case slot_ch1_stage1: return ch1_stage1;
        default: return ch1_stage2;
    }
}

Biquad_Coefficients& Band::pending (int slot) noexcept
{
    switch (slot)
    {
        case slot_ch0_stage1: return pending_ch0_stage1;
        case slot_ch0_stage2: return pending_ch0_stage2;
        case slot_ch1_stage1: return pending_ch1_stage1;
        default: return pending_ch1_stage2;
    }
}

void Band::reset_filters() noexcept
{
    ch0_stage1.reset();
    ch0_stage2.reset();
    ch1_stage1.reset();
    ch1_stage2.reset();
}

void Band::reset_second_stages() noexcept
{
    ch0_stage2.reset();
    ch1_stage2.reset();
}

void Band::install_pending (bool two_stage) noexcept
{
    ch0_stage1.c = pending_ch0_stage1;
    ch1_stage1.c = pending_ch1_stage1;
    installed[slot_ch0_stage1] = installed[slot_ch1_stage1] = {};
    if (two_stage)
    {
        ch0_stage2.c = pending_ch0_stage2;
        ch1_stage2.c = pending_ch1_stage2;
        installed[slot_ch0_stage2] = installed[slot_ch1_stage2] = {};
    }
}

// ---------------------------------------------------------------------------

template <typename T>
EQ_Params_Listener<T>::EQ_Params_Listener (float* glide_coefficient_, int band_index_, Band* band_, Record* parameters_,
                                           Record* all_parameters_, Relaxed<float>* auto_gain_db_, Processor_Info* info_) noexcept
    : glide_coefficient (glide_coefficient_),
      band_index (band_index_),
      band (band_),
      parameters (parameters_),
      all_parameters (all_parameters_),
      auto_gain_db (auto_gain_db_),
      info (info_)
{
}

template <typename T>
float EQ_Params_Listener<T>::calc_auto_gain (const float& gain, const float& freq, const float& q, const int& shape) const
{
    return ::calc_auto_gain (gain, freq, q, shape, info->processing_sample_rate);
}

template <typename T>
typename EQ_Params_Listener<T>::Word EQ_Params_Listener<T>::word_of (const juce::String& parameter_id)
{
    constexpr int offset = T::word_offset;
    const int length = parameter_id.length();
    if (length <= offset)
        return Word::none;
    const auto c1 = parameter_id[offset];
    const auto c2 = length > offset + 1 ? parameter_id[offset + 1] : 0;
    switch (c1)
    {
        case 'b': return Word::balance;
        case 'r': return Word::rate;
        case 'e': return Word::enabled;
        case 'f': return Word::freq;
        case 'g': return Word::gain;
        case 'l': return Word::listen;
        case 'q': return Word::q;
        case 's': return c2 == 't' ? Word::stereo_mode : c2 == 'h' ? Word::shape : Word::none;
        default: return Word::none;
    }
}

template <typename T>
void EQ_Params_Listener<T>::parameterChanged (const juce::String& parameter_id, float x)
{
    const Word word = word_of (parameter_id);
    // A value that is not a number keeps the current setting.
    if (word == Word::none || ! std::isfinite (x))
        return;
    if (word == Word::freq || word == Word::q || word == Word::shape || word == Word::gain)
        info->mark_changed();

    std::uint32_t sequence = 0;
    bool publish_auto_gain = false;
    {
        // Everything, targets and glide state included, changes in one step
        // under the callback lock, so a block never sees half an update.
        const juce::ScopedLock sl (info->callback_lock());
        take_working_copies();
        const bool redesign = apply_word (word, x);
        derive_second_channel();
        if (swap_channels)
            swap_gliding_channels();
        write_back_copies();
        if (redesign)
            update_coeff (true);
        else
            settle_gains();
        update_display_values();
        reset_and_fade();
        if (auto_gain_db != nullptr && redesign)
        {
            sequence = ++auto_gain_sequence;
            publish_auto_gain = true;
        }
    }

    if (publish_auto_gain)
        update_auto_gain (sequence);
}

template <typename T>
void EQ_Params_Listener<T>::take_working_copies() noexcept
{
    const auto& p = *parameters;
    stereo_mode = p.stereo_mode;
    balance = p.balance;
    enabled = p.enabled;
    fade_target = p.fade_target;
    start_fade = p.fading;
    reset_filters = swap_channels = false;
}

template <typename T>
bool EQ_Params_Listener<T>::apply_word (Word word, float x) noexcept
{
    auto& p = *parameters;
    switch (word)
    {
        case Word::balance: balance = x; break;
        case Word::rate: break;
        case Word::enabled:
            enabled = x != 0.0f;
            reset_filters = enabled && ! p.enabled;
            fade_target = enabled ? 1.0f : 0.0f;
            start_fade = true;
            break;
        case Word::freq:
            p.freq = x;
            p.freq_nom = EQ_Scale::freq_to_nom (x);
            break;
        case Word::gain:
            // Stored for every shape, so the gain survives any order of
            // changes; a cut's sections do not depend on it.
            p.gain = EQ_Scale::db_to_linear (x);
            p.gain_nom = EQ_Scale::gain_db_to_nom (x);
            return ! Band_Shape::is_cut (p.shape);
        case Word::listen: p.listen = x != 0.0f; break;
        case Word::q:
            p.q = x;
            p.q_nom = EQ_Scale::q_to_nom (x);
            break;
        case Word::stereo_mode:
        {
            const int mode = (int) juce::jlimit (0.0f, 4.0f, x);
            swap_channels = is_swap (stereo_mode, mode);
            stereo_mode = mode;
            break;
        }
        case Word::shape: p.shape = (int) juce::jlimit (0.0f, 6.0f, x); break;
        case Word::none: break;
    }
    return true;
}

// At balance 1 both channels are equal; toward 0 the second channel's gain
// goes to 0 dB and its cut frequency to the end of the range.
template <typename T>
void EQ_Params_Listener<T>::derive_second_channel() noexcept
{
    auto& p = *parameters;
    p.gain_nom2 = 0.5f + (p.gain_nom - 0.5f) * balance;
    p.freq_nom2 = second_channel_freq_nom (p.shape, p.freq_nom, balance, info->processing_sample_rate);
}

// A glide in progress continues on the channel that now carries each setting.
template <typename T>
void EQ_Params_Listener<T>::swap_gliding_channels() noexcept
{
    auto& p = *parameters;
    const float g = p.gain_nom_current, f = p.freq_nom_current;
    p.gain_nom_current = p.gain_nom2_current.load();
    p.freq_nom_current = p.freq_nom2_current.load();
    p.gain_nom2_current = g;
    p.freq_nom2_current = f;
}

template <typename T>
void EQ_Params_Listener<T>::write_back_copies() noexcept
{
    auto& p = *parameters;
    p.enabled = enabled;
    p.stereo_mode = stereo_mode;
    p.balance = balance;
    const bool two = two_stage_for (p.shape, p.listen);
    if (two && ! p.two_stage)
        band->reset_second_stages();
    p.two_stage = two;
}

// Nothing of a cut glides with its gain.
template <typename T>
void EQ_Params_Listener<T>::settle_gains() noexcept
{
    auto& p = *parameters;
    p.gain_nom_current = p.gain_nom.load();
    p.gain_nom2_current = p.gain_nom2.load();
}

template <typename T>
void EQ_Params_Listener<T>::update_display_values() noexcept
{
    auto& p = *parameters;
    p.gain2 = EQ_Scale::nom_to_gain (p.gain_nom2);
    p.freq2 = EQ_Scale::nom_to_freq (p.freq_nom2);
    p.gain_db = EQ_Scale::linear_to_db (p.gain);
}

template <typename T>
void EQ_Params_Listener<T>::reset_and_fade() noexcept
{
    auto& p = *parameters;
    if (reset_filters)
        band->reset_filters();
    if (start_fade)
    {
        p.fade_target = fade_target;
        p.fading = true;
    }
}

template <typename T>
void EQ_Params_Listener<T>::update_auto_gain (std::uint32_t sequence)
{
    auto& p = *parameters;
    int shape, mode;
    float gain, freq, q, g2, f2, qa;
    {
        const juce::ScopedLock sl (info->callback_lock());
        if (sequence != auto_gain_sequence)
            return;
        shape = p.shape;
        mode = p.stereo_mode;
        gain = p.gain;
        freq = p.freq;
        q = p.q;
        g2 = EQ_Scale::nom_to_gain (p.gain_nom2);
        f2 = EQ_Scale::nom_to_freq (p.freq_nom2);
        qa = Band_Shape::is_24db (shape) ? EQ_Scale::q1_of_nom (p.q_nom) : q;
    }

    // The integrations run outside the lock; only the latest change publishes.
    const bool two = Band_Shape::is_24db (shape);
    float ag = calc_auto_gain (gain, freq, qa, shape);
    float ag2;
    if (mode != 0)
    {
        ag2 = calc_auto_gain (g2, f2, qa, shape);
        if (two)
        {
            ag *= calc_auto_gain (gain, freq, SECOND_STAGE_Q_24DB, shape);
            ag2 *= calc_auto_gain (g2, f2, SECOND_STAGE_Q_24DB, shape);
        }
    }
    else
    {
        if (two)
            ag *= calc_auto_gain (gain, freq, SECOND_STAGE_Q_24DB, shape);
        ag2 = ag;
    }

    const juce::ScopedLock sl (info->callback_lock());
    if (sequence != auto_gain_sequence)
        return;
    p.auto_gain = ag;
    p.auto_gain2 = ag2;
    double product = 1.0;
    for (int k = 0; k < T::num_bands; ++k)
    {
        const auto& r = all_parameters[k];
        if (r.enabled)
            product *= (double) r.auto_gain * (double) r.auto_gain2;
    }
    *auto_gain_db = product > 0.0 ? std::max (-100.0f, (float) (20.0 * std::log10 (product))) : -100.0f;
}

template <typename T>
void EQ_Params_Listener<T>::update_coeff (bool on_listener, bool design_ch0, bool design_ch1) noexcept
{
    auto& p = *parameters;
    const int shape = p.shape;
    const bool listen = p.listen;
    const int mode = p.stereo_mode;
    const double fs = info->processing_sample_rate;
    Section_Recipe recipes[4];

    if (on_listener)
    {
        const juce::ScopedLock sl (info->callback_lock());
        const Band_Values v { p.gain, p.freq, EQ_Scale::nom_to_gain (p.gain_nom2), EQ_Scale::nom_to_freq (p.freq_nom2),
                              Band_Shape::is_24db (shape) ? EQ_Scale::q1_of_nom (p.q_nom) : p.q.load() };
        band->gliding = true;
        choose_sections (p, shape, mode, listen, fs, v, recipes);
        const bool want[4] { true, true, true, true };
        Biquad_Coefficients* const targets[4] { &band->pending_ch0_stage1, &band->pending_ch0_stage2,
                                                &band->pending_ch1_stage1, &band->pending_ch1_stage2 };
        design_slots (recipes, want, fs, targets, nullptr);
        band->pending_fresh = true;
        return;
    }

    const float k = *glide_coefficient;
    bool settled = glide (p.gain_nom_current, p.gain_nom, k);
    settled = glide (p.freq_nom_current, p.freq_nom, k) && settled;
    settled = glide (p.q_nom_current, p.q_nom, k) && settled;
    settled = glide (p.gain_nom2_current, p.gain_nom2, k) && settled;
    settled = glide (p.freq_nom2_current, p.freq_nom2, k) && settled;
    if (settled)
    {
        p.gain_nom_current = p.gain_nom.load();
        p.freq_nom_current = p.freq_nom.load();
        p.q_nom_current = p.q_nom.load();
        p.gain_nom2_current = p.gain_nom2.load();
        p.freq_nom2_current = p.freq_nom2.load();
        band->gliding = false;
        // The last step designs every slot, so no channel is left behind.
        design_ch0 = design_ch1 = true;
    }

    const bool gains = uses_gain (shape, listen);
    const float qn = p.q_nom_current;
    const Band_Values v { gains ? EQ_Scale::nom_to_gain (p.gain_nom_current) : 1.0f,
                          EQ_Scale::nom_to_freq (p.freq_nom_current),
                          gains ? EQ_Scale::nom_to_gain (p.gain_nom2_current) : 1.0f,
                          EQ_Scale::nom_to_freq (p.freq_nom2_current),
                          Band_Shape::is_24db (shape) ? EQ_Scale::q1_of_nom (qn) : EQ_Scale::nom_to_q (qn) };
    choose_sections (p, shape, mode, listen, fs, v, recipes);
    forget_installed_at_new_rate (*band, fs);
    const bool want[4] { design_ch0, design_ch0, design_ch1, design_ch1 };
    Biquad_Coefficients* const targets[4] { &band->ch0_stage1.c, &band->ch0_stage2.c, &band->ch1_stage1.c, &band->ch1_stage2.c };
    design_slots (recipes, want, fs, targets, band->installed);
}

// ---------------------------------------------------------------------------

namespace
{
// The sections a run of samples is filtered with: the same for every sample,
// or each sample's own.
struct Fixed_Section
{
    const Biquad_Coefficients* c;
    double b0 (int) const noexcept { return c->b0; }
    double b1 (int) const noexcept { return c->b1; }
    double b2 (int) const noexcept { return c->b2; }
    double a1 (int) const noexcept { return c->a1; }
    double a2 (int) const noexcept { return c->a2; }
};

struct Sample_Sections
{
    const Glide_Design::Run* r;
    double b0 (int j) const noexcept { return r->b0[j]; }
    double b1 (int j) const noexcept { return r->b1[j]; }
    double b2 (int j) const noexcept { return r->b2[j]; }
    double a1 (int j) const noexcept { return r->a1[j]; }
    double a2 (int j) const noexcept { return r->a2[j]; }
};

// What a filtered sample becomes: itself, or, while the band fades, a blend
// of it and the input.
struct Unfaded
{
    float operator() (int, float, float y) const noexcept { return y; }
};

struct Faded
{
    const float* fades;
    const bool* blend;
    float operator() (int j, float in, float y) const noexcept { return blend[j] ? in + fades[j] * (y - in) : y; }
};

// Sample j through one section, the arithmetic of Biquad::process.
template <typename S>
inline double section (const S& c, int j, double x, double& s1, double& s2) noexcept
{
    const double y = c.b0 (j) * x + s1;
    s1 = c.b1 (j) * x - c.a1 (j) * y + s2;
    s2 = c.b2 (j) * x - c.a2 (j) * y;
    return y;
}

// Stage 1 (and stage 2) of one channel.
template <bool Two, typename S, typename Out>
void filter_channel (Biquad& a, Biquad& b, const S& ca, const S& cb, float* x, int n, Out out) noexcept
{
    double a1 = a.s1, a2 = a.s2, b1 = b.s1, b2 = b.s2;
    for (int j = 0; j < n; ++j)
    {
        const float in = x[j];
        double y = section (ca, j, in, a1, a2);
        if (Two)
            y = section (cb, j, y, b1, b2);
        x[j] = out (j, in, (float) y);
    }
    a.s1 = a1;
    a.s2 = a2;
    if (Two)
    {
        b.s1 = b1;
        b.s2 = b2;
    }
}

// Both channels in one pass: their recursions are independent and overlap.
template <bool Two, typename S, typename Out>
void filter_pair (Band& band, const S (&c)[4], float* x0, float* x1, int n, Out out) noexcept
{
    double p1 = band.ch0_stage1.s1, p2 = band.ch0_stage1.s2, q1 = band.ch0_stage2.s1, q2 = band.ch0_stage2.s2;
    double r1 = band.ch1_stage1.s1, r2 = band.ch1_stage1.s2, s1 = band.ch1_stage2.s1, s2 = band.ch1_stage2.s2;
    for (int j = 0; j < n; ++j)
    {
        const float u = x0[j], v = x1[j];
        double yu = section (c[Band::slot_ch0_stage1], j, u, p1, p2);
        double yv = section (c[Band::slot_ch1_stage1], j, v, r1, r2);
        if (Two)
        {
            yu = section (c[Band::slot_ch0_stage2], j, yu, q1, q2);
            yv = section (c[Band::slot_ch1_stage2], j, yv, s1, s2);
        }
        x0[j] = out (j, u, (float) yu);
        x1[j] = out (j, v, (float) yv);
    }
    band.ch0_stage1.s1 = p1;
    band.ch0_stage1.s2 = p2;
    band.ch1_stage1.s1 = r1;
    band.ch1_stage1.s2 = r2;
    if (Two)
    {
        band.ch0_stage2.s1 = q1;
        band.ch0_stage2.s2 = q2;
        band.ch1_stage2.s1 = s1;
        band.ch1_stage2.s2 = s2;
    }
}

// The processed channels of a band over n samples (a null channel is not
// processed), with the sections of its four slots.
template <typename S, typename Out>
void filter_band (Band& band, const S (&c)[4], float* x0, float* x1, bool two, int n, Out out) noexcept
{
    if (x0 != nullptr && x1 != nullptr)
    {
        if (two)
            filter_pair<true> (band, c, x0, x1, n, out);
        else
            filter_pair<false> (band, c, x0, x1, n, out);
    }
    else if (x0 != nullptr)
    {
        if (two)
            filter_channel<true> (band.ch0_stage1, band.ch0_stage2, c[0], c[1], x0, n, out);
        else
            filter_channel<false> (band.ch0_stage1, band.ch0_stage2, c[0], c[1], x0, n, out);
    }
    else if (x1 != nullptr)
    {
        if (two)
            filter_channel<true> (band.ch1_stage1, band.ch1_stage2, c[2], c[3], x1, n, out);
        else
            filter_channel<false> (band.ch1_stage1, band.ch1_stage2, c[2], c[3], x1, n, out);
    }
}

void run_steady (Band& band, float* x0, float* x1, bool two, int n) noexcept
{
    if (n <= 0)
        return;
    const Fixed_Section c[4] { { &band.ch0_stage1.c }, { &band.ch0_stage2.c }, { &band.ch1_stage1.c }, { &band.ch1_stage2.c } };
    filter_band (band, c, x0, x1, two, n, Unfaded {});
}

inline float run_sample (Biquad& a, Biquad& b, bool two, float x) noexcept
{
    double y = a.process (x);
    if (two)
        y = b.process (y);
    return (float) y;
}

bool states_finite (const Band& b) noexcept
{
    return b.ch0_stage1.state_is_finite() && b.ch0_stage2.state_is_finite()
           && b.ch1_stage1.state_is_finite() && b.ch1_stage2.state_is_finite();
}

// ---------------------------------------------------------------------------
// Gliding runs. While a band glides, a run of samples is stepped first (fade,
// glide, the values of each sample), each section slot is then designed for
// the whole run at once, and the run is filtered with every sample's
// sections: the same as stepping, designing and filtering sample by sample.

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

bool values_move (const EQ_Band_Record& p) noexcept
{
    const auto off = [] (float current, float target) { return std::abs (current - target) > 0.001f; };
    return off (p.gain_nom_current, p.gain_nom) || off (p.freq_nom_current, p.freq_nom) || off (p.q_nom_current, p.q_nom)
           || off (p.gain_nom2_current, p.gain_nom2) || off (p.freq_nom2_current, p.freq_nom2);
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

// One gliding run of up to RUN samples from x0 and x1 (either may be null:
// that channel is not processed, and its sections wait for the glide's last
// step). Returns the samples done; the run ends early with the step in which
// the glide settles.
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
} // namespace

template <typename T>
void EQ_Band_Processor<T>::update_coeff (Band& band, Record& record, EQ_Params_Listener<T>& listener, bool ch0, bool ch1) noexcept
{
    if (record.fading)
    {
        const float k = *listener.glide_coefficient;
        const float t = record.fade_target;
        float v = t + k * (record.fade_value - t);
        if (std::abs (v - t) <= 0.001f)
        {
            v = t;
            record.fading = false;
        }
        record.fade_value = v;
    }
    if (band.gliding)
    {
        listener.update_coeff (false, ch0, ch1);
        return;
    }
    if (band.pending_fresh)
    {
        band.install_pending (record.two_stage);
        band.pending_fresh = false;
    }
}

template <typename T>
void EQ_Band_Processor<T>::configure_and_process_band (juce::dsp::AudioBlock<float>& block, Band& band, Record& record,
                                                       EQ_Params_Listener<T>& listener) noexcept
{
    if (! record.enabled && ! record.fading)
        return;
    const auto n = block.getNumSamples();
    const auto channels = block.getNumChannels();
    if (n == 0 || channels == 0)
        return;

    const int mode = record.stereo_mode;
    const bool cut_off_side = record.balance <= 0.0f && Band_Shape::is_cut (record.shape);
    bool p0 = true, p1 = true;
    switch (mode)
    {
        case 1:
        case 3: p1 = ! cut_off_side; break;
        case 2:
        case 4: p0 = ! cut_off_side; break;
        default: break;
    }
    const bool stereo = channels >= 2;
    if (! stereo)
        p1 = false;

    const bool mid_side = stereo && (mode == 3 || mode == 4);
    float* l = block.getChannelPointer (0);
    float* r = stereo ? block.getChannelPointer (1) : nullptr;
    if (mid_side)
        for (size_t i = 0; i < n; ++i)
        {
            const float a = l[i], b = r[i];
            l[i] = a + b;
            r[i] = a - b;
        }

    apply_band_processing (block, band, record, listener, record.two_stage, p0, p1);

    if (mid_side)
        for (size_t i = 0; i < n; ++i)
        {
            const float m = l[i], s = r[i];
            l[i] = (m + s) * 0.5f;
            r[i] = (m - s) * 0.5f;
        }
}

template <typename T>
void EQ_Band_Processor<T>::apply_band_processing (juce::dsp::AudioBlock<float>& block, Band& band, Record& record,
                                                  EQ_Params_Listener<T>& listener, bool two_stage,
                                                  bool process_ch0, bool process_ch1) noexcept
{
    const int n = (int) block.getNumSamples();
    const auto channels = block.getNumChannels();
    float* x0 = process_ch0 && channels > 0 ? block.getChannelPointer (0) : nullptr;
    float* x1 = process_ch1 && channels > 1 ? block.getChannelPointer (1) : nullptr;

    int i = 0;
    while (i < n)
    {
        if (! record.fading && ! band.gliding)
        {
            // Nothing moves for the rest of the block: hand-over once, then
            // plain filtering (or nothing, once a band has faded out).
            if (band.pending_fresh)
            {
                band.install_pending (two_stage);
                band.pending_fresh = false;
            }
            if (record.enabled)
                run_steady (band, x0 != nullptr ? x0 + i : nullptr, x1 != nullptr ? x1 + i : nullptr, two_stage, n - i);
            break;
        }

        // A glide in which nothing moves (a change that left the values where
        // they were, a new rate) ends with its first step: that one design
        // is made as the listener makes its own, so that bands which never
        // glided sound as they always did, bit for bit.
        if (band.gliding && ! record.listen && values_move (record))
        {
            i += glide_run (band, record, *listener.glide_coefficient, listener.info->processing_sample_rate,
                            x0 != nullptr ? x0 + i : nullptr, x1 != nullptr ? x1 + i : nullptr, n - i, two_stage);
            continue;
        }

        update_coeff (band, record, listener, x0 != nullptr, x1 != nullptr);
        const bool blend = record.fading || ! record.enabled;
        const float fade = record.fade_value;
        if (x0 != nullptr)
        {
            const float x = x0[i];
            const float y = run_sample (band.ch0_stage1, band.ch0_stage2, two_stage, x);
            x0[i] = blend ? x + fade * (y - x) : y;
        }
        if (x1 != nullptr)
        {
            const float x = x1[i];
            const float y = run_sample (band.ch1_stage1, band.ch1_stage2, two_stage, x);
            x1[i] = blend ? x + fade * (y - x) : y;
        }
        ++i;
    }

    // A state that went non-finite would silence the band for good.
    if (! states_finite (band))
        band.reset_filters();
}

template class EQ_Params_Listener<Normal_EQ_Type>;
template class EQ_Params_Listener<SC_EQ_Type>;
template struct EQ_Band_Processor<Normal_EQ_Type>;
template struct EQ_Band_Processor<SC_EQ_Type>;

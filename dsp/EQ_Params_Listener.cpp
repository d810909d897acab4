// The band listener: a parameter change into the band's record, its sections
// and its auto-gain share, and the glide step the audio thread takes through it.
#include "dsp/EQ_Parameters.h"

#include <cmath>

#include "dsp/Auto_Gain.h"
#include "dsp/EQ_Band_Sections.h"
#include "processor/Processor_Info.h"

namespace
{
using EQ_Sections::Band_Values;
using EQ_Sections::choose_sections;
using EQ_Sections::design_slots;
using EQ_Sections::forget_installed_at_new_rate;

bool uses_gain (int shape, bool listen) noexcept
{
    // Cuts have no gain, and a band being listened to ignores its own; callers then use a linear
    // gain of 1.
    return ! listen && ! Band_Shape::is_cut (shape);
}

bool is_swap (int from, int to) noexcept
{
    // Only a change within a pair counts: 1 to 2 (left to right) is a swap, while 1 to 3 (left to
    // mid) is not, because the channels then carry different signals.
    return (from == 1 && to == 2) || (from == 2 && to == 1) || (from == 3 && to == 4) || (from == 4 && to == 3);
}

bool two_stage_for (int shape, bool listen) noexcept
{
    // While listening, both shelves need a second stage although they run on one otherwise; the 12
    // dB cuts and the bell stay at one.
    if (listen)
        return shape == Band_Shape::low_cut_24 || shape == Band_Shape::low_shelf
               || shape == Band_Shape::high_shelf || shape == Band_Shape::high_cut_24;
    return Band_Shape::is_24db (shape);
}

// One-pole step toward the target while further than 0.001; true once within.
inline bool glide (Relaxed<float>& current, float target, float k) noexcept
{
    float c = current;
    if (std::abs (c - target) > 0.001f)
    {
        // The distance shrinks by the factor k each step. At 44.1 kHz, k is 0.99886686, so a
        // distance of 0.5 takes about 5500 steps, or 124 ms, to come within 0.001.
        c = target + k * (c - target);
        current = c;
    }
    // Tested again after the step, so the step that arrives already reports it. The remainder of
    // up to 0.001 is left for the caller to remove.
    return std::abs (c - target) <= 0.001f;
}
} // namespace

// Keeps the pointers without reading through them; what they point to must outlive the listener.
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
    // The leading :: selects the free function; without it the name would find this member again.
    return ::calc_auto_gain (gain, freq, q, shape, info->processing_sample_rate);
}

// Looks at one character, or two for 's', right after the prefix and band digit: in "eqtop1gain"
// index 6 is 'g'. A new band word that starts with a letter already used here would be taken for
// the existing one.
template <typename T>
typename EQ_Params_Listener<T>::Word EQ_Params_Listener<T>::word_of (const juce::String& parameter_id)
{
    constexpr int offset = T::word_offset;
    const int length = parameter_id.length();
    if (length <= offset)
        return Word::none;
    const auto c1 = parameter_id[offset];
    // A one-letter word such as the "q" of "eqtop1q" ends here, so there may be no second
    // character to read.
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

// The steps under the lock depend on their order: the word is applied first, the second channel is
// derived from the new targets, the copies are written back, and only then are the sections
// designed from the finished record. The auto-gain follows once the lock is released.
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
        auto& p = *parameters;
        // The record keeps its old enabled, stereo mode and balance until write_back_copies, so
        // apply_word can compare old with new.
        Working_Copies copies = take_working_copies (p);
        const bool redesign = apply_word (word, x, copies, p);
        // Runs for every word, since the second channel depends on shape, frequency, gain and
        // balance, and for a high cut on the rate as well.
        derive_second_channel (p, copies.balance, info->processing_sample_rate);
        if (copies.swap_channels)
            swap_gliding_channels (p);
        // Has to come before update_coeff, which reads the stereo mode from the record.
        write_back_copies (copies, p, *band);
        if (redesign)
            update_coeff (true);
        else
            settle_gains (p);
        update_display_values (p);
        reset_and_fade (copies, p, *band);
        if (auto_gain_db != nullptr && redesign)
        {
            // Numbered under the same lock as the change itself, so a higher number always belongs
            // to a later state of the record.
            sequence = ++auto_gain_sequence;
            publish_auto_gain = true;
        }
    }

    if (publish_auto_gain)
        update_auto_gain (sequence);
}

template <typename T>
typename EQ_Params_Listener<T>::Working_Copies EQ_Params_Listener<T>::take_working_copies (const Record& p) noexcept
{
    // Starting from the record's `fading` means a change of another word during a fade leaves that
    // fade and its target as they were.
    return { p.stereo_mode, p.balance, p.fade_target, p.enabled, p.fading, false, false };
}

template <typename T>
bool EQ_Params_Listener<T>::apply_word (Word word, float x, Working_Copies& c, Record& p) noexcept
{
    switch (word)
    {
        case Word::balance: c.balance = x; break;
        // Nothing to store: the new rate is read from `info`, and returning true brings the
        // redesign.
        case Word::rate: break;
        case Word::enabled:
            c.enabled = x != 0.0f;
            // Only a switch from off to on clears the filters; a repeated "on" must not wipe the
            // state of a running band.
            c.reset_filters = c.enabled && ! p.enabled;
            c.fade_target = c.enabled ? 1.0f : 0.0f;
            c.start_fade = true;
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
            // False for a cut spares a redesign and a new auto-gain, as neither would change its
            // sections.
            return ! Band_Shape::is_cut (p.shape);
        case Word::listen: p.listen = x != 0.0f; break;
        case Word::q:
            p.q = x;
            p.q_nom = EQ_Scale::q_to_nom (x);
            break;
        case Word::stereo_mode:
        {
            // The limit keeps the mode within 0 to 4 and the cast drops any fraction, so 2.9 gives
            // 2 and 7 gives 4.
            const int mode = (int) juce::jlimit (0.0f, 4.0f, x);
            // Compared before the copy is overwritten on the next line; afterwards the old mode is
            // gone.
            c.swap_channels = is_swap (c.stereo_mode, mode);
            c.stereo_mode = mode;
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
void EQ_Params_Listener<T>::derive_second_channel (Record& p, float balance, double rate) noexcept
{
    // 0.5 is 0 dB. With gain_nom 0.75, a balance of 0.5 gives 0.625, and a balance of -1 gives
    // 0.25, a cut as far from the centre as the first channel's boost.
    p.gain_nom2 = 0.5f + (p.gain_nom - 0.5f) * balance;
    p.freq_nom2 = second_channel_freq_nom (p.shape, p.freq_nom, balance, rate);
}

// A glide in progress continues on the channel that now carries each setting.
template <typename T>
void EQ_Params_Listener<T>::swap_gliding_channels (Record& p) noexcept
{
    // Only gain and frequency change places. Q has a single current value for both channels, and
    // the targets have already been derived for the new mode.
    const float g = p.gain_nom_current, f = p.freq_nom_current;
    p.gain_nom_current = p.gain_nom2_current.load();
    p.freq_nom_current = p.freq_nom2_current.load();
    p.gain_nom2_current = g;
    p.freq_nom2_current = f;
}

template <typename T>
void EQ_Params_Listener<T>::write_back_copies (const Working_Copies& c, Record& p, Band& b) noexcept
{
    p.enabled = c.enabled;
    p.stereo_mode = c.stereo_mode;
    p.balance = c.balance;
    const bool two = two_stage_for (p.shape, p.listen);
    // The second stages may still hold state from when they last ran, which would sound as the
    // band grows from one stage to two. The test needs the record's old two_stage, so it must
    // precede the store below.
    if (two && ! p.two_stage)
        b.reset_second_stages();
    p.two_stage = two;
}

// Nothing of a cut glides with its gain.
template <typename T>
void EQ_Params_Listener<T>::settle_gains (Record& p) noexcept
{
    // No design follows this change, so the gains jump to their targets here; otherwise they would
    // still count as moving.
    p.gain_nom_current = p.gain_nom.load();
    p.gain_nom2_current = p.gain_nom2.load();
}

template <typename T>
void EQ_Params_Listener<T>::update_display_values (Record& p) noexcept
{
    // Converted from the targets, so the display shows where the band is heading and not the
    // glide.
    p.gain2 = EQ_Scale::nom_to_gain (p.gain_nom2);
    p.freq2 = EQ_Scale::nom_to_freq (p.freq_nom2);
    p.gain_db = EQ_Scale::linear_to_db (p.gain);
}

template <typename T>
void EQ_Params_Listener<T>::reset_and_fade (const Working_Copies& c, Record& p, Band& b) noexcept
{
    if (c.reset_filters)
        b.reset_filters();
    if (c.start_fade)
    {
        // fade_value is left alone, so a fade reversed halfway turns round from its present level
        // without a jump.
        p.fade_target = c.fade_target;
        p.fading = true;
    }
}

// Copies the settings under the lock, integrates without it, then takes the lock again to publish.
// The sequence is checked both times, so a result overtaken by a newer change is dropped.
template <typename T>
void EQ_Params_Listener<T>::update_auto_gain (std::uint32_t sequence)
{
    auto& p = *parameters;
    int shape, mode;
    float gain, freq, q, g2, f2, qa;
    {
        const juce::ScopedLock sl (info->callback_lock());
        // A newer change has already been made and its own call will publish, so the integrations
        // can be skipped.
        if (sequence != auto_gain_sequence)
            return;
        shape = p.shape;
        mode = p.stereo_mode;
        gain = p.gain;
        freq = p.freq;
        q = p.q;
        g2 = EQ_Scale::nom_to_gain (p.gain_nom2);
        f2 = EQ_Scale::nom_to_freq (p.freq_nom2);
        // A 24 dB cut is two sections with different Qs: the first follows the band's Q through
        // q1_of_nom, the second has the fixed SECOND_STAGE_Q_24DB.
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
            // The stages run in series, so their shares multiply.
            ag *= calc_auto_gain (gain, freq, SECOND_STAGE_Q_24DB, shape);
            ag2 *= calc_auto_gain (g2, f2, SECOND_STAGE_Q_24DB, shape);
        }
    }
    else
    {
        if (two)
            ag *= calc_auto_gain (gain, freq, SECOND_STAGE_Q_24DB, shape);
        // In stereo mode 0 both channels get the same sections, so one integration serves both.
        ag2 = ag;
    }

    const juce::ScopedLock sl (info->callback_lock());
    // Another change may have arrived during the integrations.
    if (sequence != auto_gain_sequence)
        return;
    p.auto_gain = ag;
    p.auto_gain2 = ag2;
    // Rebuilt from every enabled band's stored share, so switching a band off takes its share out.
    // One enabled band with both shares at 2 gives a product of 4, or about 12 dB; a product of 0
    // or less gives the floor of -100 dB.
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
        // parameterChanged already holds this lock; a JUCE CriticalSection may be taken again by
        // the same thread.
        const juce::ScopedLock sl (info->callback_lock());
        const Band_Values v { p.gain, p.freq, EQ_Scale::nom_to_gain (p.gain_nom2), EQ_Scale::nom_to_freq (p.freq_nom2),
                              Band_Shape::is_24db (shape) ? EQ_Scale::q1_of_nom (p.q_nom) : p.q.load() };
        // The filters are not touched here: the flag starts the glide on the audio thread, and the
        // pending sections describe where it ends.
        band->gliding = true;
        choose_sections (p, shape, mode, listen, fs, v, recipes);
        const bool want[4] { true, true, true, true };
        Biquad_Coefficients* const targets[4] { &band->pending_ch0_stage1, &band->pending_ch0_stage2,
                                                &band->pending_ch1_stage1, &band->pending_ch1_stage2 };
        // No installed recipes are passed, because they describe the filters and not the pending
        // sections.
        design_slots (recipes, want, fs, targets, nullptr);
        band->pending_fresh = true;
        return;
    }

    const float k = *glide_coefficient;
    bool settled = glide (p.gain_nom_current, p.gain_nom, k);
    // glide stands left of the && on purpose: with `settled` first, a value that has not arrived
    // would short-circuit the rest and hold them still for this step.
    settled = glide (p.freq_nom_current, p.freq_nom, k) && settled;
    settled = glide (p.q_nom_current, p.q_nom, k) && settled;
    settled = glide (p.gain_nom2_current, p.gain_nom2, k) && settled;
    settled = glide (p.freq_nom2_current, p.freq_nom2, k) && settled;
    if (settled)
    {
        // Removes the last 0.001 or less, so the final design uses exactly the target values.
        p.gain_nom_current = p.gain_nom.load();
        p.freq_nom_current = p.freq_nom.load();
        p.q_nom_current = p.q_nom.load();
        p.gain_nom2_current = p.gain_nom2.load();
        p.freq_nom2_current = p.freq_nom2.load();
        band->gliding = false;
        // The last step designs every slot, so no channel is left behind.
        design_ch0 = design_ch1 = true;
    }

    // With the gain fixed at 1, a gain that is still gliding does not alter the values a cut or a
    // listened band is designed from.
    const bool gains = uses_gain (shape, listen);
    const float qn = p.q_nom_current;
    const Band_Values v { gains ? EQ_Scale::nom_to_gain (p.gain_nom_current) : 1.0f,
                          EQ_Scale::nom_to_freq (p.freq_nom_current),
                          gains ? EQ_Scale::nom_to_gain (p.gain_nom2_current) : 1.0f,
                          EQ_Scale::nom_to_freq (p.freq_nom2_current),
                          Band_Shape::is_24db (shape) ? EQ_Scale::q1_of_nom (qn) : EQ_Scale::nom_to_q (qn) };
    choose_sections (p, shape, mode, listen, fs, v, recipes);
    // A recipe holds frequency, Q and gain but no rate, so at a new rate an equal recipe would
    // wrongly pass for an up-to-date section. This must run before design_slots compares them.
    forget_installed_at_new_rate (*band, fs);
    // One flag per channel covers both its stages. This array, the targets and `installed` all
    // follow the order of Band::Slot and must be changed together.
    const bool want[4] { design_ch0, design_ch0, design_ch1, design_ch1 };
    // These are the coefficients the filters are running on, so the step takes effect with the
    // next sample and needs no hand-over.
    Biquad_Coefficients* const targets[4] { &band->ch0_stage1.c, &band->ch0_stage2.c, &band->ch1_stage1.c, &band->ch1_stage2.c };
    design_slots (recipes, want, fs, targets, band->installed);
}
// The member bodies are visible only in this file, so each equaliser type needs its instantiation
// here for other files to link against.
template class EQ_Params_Listener<Normal_EQ_Type>;
template class EQ_Params_Listener<SC_EQ_Type>;

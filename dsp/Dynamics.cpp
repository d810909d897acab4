/*
 * Implements a stereo compressor and a gate on one shared template. For a piece of the block, the
 * template builds a side chain from the linked input and the external signal, filters and
 * rectifies it, and hands it to the derived module's `detect`, which overwrites the levels with
 * gains. Those gains multiply the main signal, followed by output gain, dry mix and final gain.
 * Envelopes, filters and meter peaks carry over between blocks, and `min_gain` collects the
 * smallest gain for the reduction meters. In listen mode the main signal passes through the
 * side-chain filters alone and no detector runs.
 */
#include "dsp/Dynamics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr float DB_PER_OCTAVE = 6.0205999132796239f;        // 20 log10(2)
constexpr float OCTAVES_PER_MINUS_DB = -0.16609640474436813f; // -log2(10) / 20

// From full scale the peak takes about 86,000 samples to fall to the floor, roughly 1.8 seconds at
// 48 kHz, and then drops to exactly 0.
constexpr float METER_DECAY = 0.99992f;
constexpr float METER_FLOOR = 0.001f;

// Rises at once and decays by one step per sample otherwise. A NaN sample fails the comparison, so
// it does not enter the peak.
inline float follow (float p, float x) noexcept
{
    const float a = std::abs (x);
    return a > p ? a : (p > METER_FLOOR ? p * METER_DECAY : 0.0f);
}

// Both channels' meter peaks over a block, in one pass.
void follow_peaks (float (&peak)[2], const float* l, const float* r, int n) noexcept
{
    float p0 = peak[0], p1 = peak[1];
    for (int i = 0; i < n; ++i)
    {
        p0 = follow (p0, l[i]);
        p1 = follow (p1, r[i]);
    }
    peak[0] = p0;
    peak[1] = p1;
}

// Zero, negative and NaN inputs fail the comparison and read as -100 dB, which keeps the logarithm
// away from them; 0.5 gives about -6.02 dB.
float level_db (float linear) noexcept
{
    return linear > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (linear)) : -100.0f;
}

// Two channels of a buffer as a block of n samples.
juce::dsp::AudioBlock<float> stereo_block (juce::AudioBuffer<float>& b, int n) noexcept
{
    return juce::dsp::AudioBlock<float> (b.getArrayOfWritePointers(), 2, 0, (size_t) n);
}
} // namespace

void Compressor_Type::Ratio_Listener::parameterChanged (const juce::String&, float value)
{
    // The values derived from the ratio are replaced under the callback lock, so a reader holding
    // it does not meet a half-updated set.
    dynamics.info->mark_changed();
    const juce::ScopedLock sl (dynamics.info->callback_lock());
    dynamics.set_ratio_values (value);
}

template <typename T, typename Module>
Dynamics_Module<T, Module>::Dynamics_Module (Processor_Info& info_, Comp_Gate_Parameters& p, Bands<3>& sc_bands_,
                                             Stereo_Level& input, Stereo_Level& output, Stereo_Level& reduction)
    : DSP_Module (info_, &p.enabled),
      dynamics (info_, p, input, output, reduction),
      sc_bands (sc_bands_),
      sc_parameters (p.sc_eq_parameters),
      sc_listeners { SC_Listener (&glide_coefficient, 0, &sc_bands_[0], &p.sc_eq_parameters[0], &p.sc_eq_parameters[0], nullptr, &info_),
                     SC_Listener (&glide_coefficient, 1, &sc_bands_[1], &p.sc_eq_parameters[1], &p.sc_eq_parameters[0], nullptr, &info_),
                     SC_Listener (&glide_coefficient, 2, &sc_bands_[2], &p.sc_eq_parameters[2], &p.sc_eq_parameters[0], nullptr, &info_) },
      output_glider (&p.output_db),
      final_output_glider (&p.final_output_db),
      attack_listener (dynamics),
      release_listener (dynamics),
      threshold_listener (dynamics),
      mix_listener (&info_, &p.mix),
      output_listener (&info_, &p.output_db),
      ext_sc_mix_listener (&info_, &p.ext_sc_mix),
      lr_link_listener (&info_, &p.lr_link),
      final_output_listener (&info_, &p.final_output_db)
{
    // `detect` indexes two channels, so both states have to exist even before the first prepare.
    detector_state.assign (2, 0.0f);
    if (info_.parameters != nullptr)
        meter_parameter = info_.parameters->getParameter (T::meter_parameter_id);
}

// Kinds 2 and 11 are missing because each derived module answers them with its own listener before
// it calls this. The band check belongs here: `side_chain_band_listener` indexes its array
// unchecked.
template <typename T, typename Module>
juce::AudioProcessorValueTreeState::Listener* Dynamics_Module<T, Module>::shared_listener (unsigned long band, unsigned long kind)
{
    switch (kind)
    {
        case 0: return &enable.listener;
        case 1: return &threshold_listener;
        case 3: return &attack_listener;
        case 4: return &release_listener;
        case 5: return &output_listener;
        case 6: return &mix_listener;
        case 7: return band < 3 ? side_chain_band_listener (band) : nullptr;
        case 8: return &lr_link_listener;
        case 9: return &ext_sc_mix_listener;
        case 10: return &final_output_listener;
        default: return nullptr;
    }
}

template <typename T, typename Module>
void Dynamics_Module<T, Module>::prepare_module (const juce::dsp::ProcessSpec& spec)
{
    const int channels = juce::jmax (2, (int) spec.numChannels);
    const int max_block = (int) spec.maximumBlockSize;
    for (auto* b : { &dry_copy, &side_chain })
        if (b->getNumChannels() != channels || b->getNumSamples() != max_block)
            b->setSize (channels, max_block);

    // Precedes `prepare_kind`, since the gate derives its fixed coefficients from `dynamics.rate`
    // there.
    dynamics.set_rate (spec.sampleRate);
    self().prepare_kind (channels);
    detector_state.assign ((size_t) channels, 0.0f);
    clear_side_chain_bands();
    min_gain[0] = min_gain[1] = 1.0f;
    sampling_rate_changed_module (spec.sampleRate);
}

template <typename T, typename Module>
void Dynamics_Module<T, Module>::sampling_rate_changed_module (double rate)
{
    dynamics.set_rate (rate);
    output_glider.coefficient = final_output_glider.coefficient = one_pole_coefficient (rate);
    // One-pole coefficient for a 20 ms time constant, about 0.99896 at 48 kHz. The band listeners
    // were given this field's address, so it is updated before they recompute the bands below.
    glide_coefficient = (float) std::exp ((-1.0 / rate) / 0.02);
    self().rate_changed_kind();
    recompute_side_chain_bands();
}

template <typename T, typename Module>
void Dynamics_Module<T, Module>::reset_module()
{
    // A state of 0 means different things to the two modules. In the compressor it is 0 dB of
    // reduction; in the gate it is a silent envelope, so with a ratio above 1 the gate starts out
    // closed and opens as the attack lets the envelope rise.
    std::fill (detector_state.begin(), detector_state.end(), 0.0f);
    self().reset_kind();
    clear_side_chain_bands();
    // The atomics and the meter parameter must agree, also while listening,
    // where no detector runs until listening ends.
    min_gain[0] = min_gain[1] = 1.0f;
    dynamics.gain_reduction_db->set (0.0f, 0.0f);
    set_meter_parameter();
}

template <typename T, typename Module>
void Dynamics_Module<T, Module>::process_module (juce::dsp::AudioBlock<float>& block, juce::dsp::AudioBlock<float>& sidechain)
{
    if (block.getNumChannels() < 2)
        return;
    const int n = (int) block.getNumSamples();
    const int capacity = juce::jmin (dry_copy.getNumSamples(), side_chain.getNumSamples());
    // Read once per block, so that all pieces take the same path.
    const bool listen = dynamics.parameters->sc_eq_listen_enabled;

    // A capacity of 0 would also keep the loop below from advancing. The audio passes unchanged in
    // this case.
    if (n == 0 || capacity == 0)
    {
        // Nothing was measured: report no reduction rather than a stale value.
        min_gain[0] = min_gain[1] = 1.0f;
        dynamics.gain_reduction_db->set (0.0f, 0.0f);
        set_meter_parameter();
        return;
    }

    // Reset here and not per piece, because `detect` lowers these values and the meters want the
    // minimum over the whole block.
    if (! listen)
        min_gain[0] = min_gain[1] = 1.0f;

    // Blocks longer than prepared are worked through in prepared-size pieces.
    for (int start = 0; start < n; start += capacity)
    {
        // With a capacity of 512, 1200 samples become pieces of 512, 512 and 176. An external side
        // chain of 1024 samples covers the first two; the third gets an empty block, and
        // `build_side_chain` adds nothing for it.
        const int len = juce::jmin (capacity, n - start);
        auto main = block.getSubBlock ((size_t) start, (size_t) len);
        auto external = sidechain.getNumSamples() >= (size_t) (start + len)
                            ? sidechain.getSubBlock ((size_t) start, (size_t) len)
                            : juce::dsp::AudioBlock<float>();
        process_chunk (main, external, listen);
    }

    if (! listen)
        publish_reduction();
    set_meter_parameter();
}

template <typename T, typename Module>
void Dynamics_Module<T, Module>::process_chunk (juce::dsp::AudioBlock<float>& block, juce::dsp::AudioBlock<float>& sidechain, bool listen)
{
    const int n = (int) block.getNumSamples();
    float* const main[2] { block.getChannelPointer (0), block.getChannelPointer (1) };

    // Taken before the in-place processing below overwrites the input.
    follow_peaks (input_peak, main[0], main[1], n);
    dynamics.input_level_db->set (level_db (input_peak[0]), level_db (input_peak[1]));

    if (listen)
    {
        // The main signal is heard through the side-chain equaliser alone.
        process_side_chain_bands (block);
    }
    else
    {
        // The mix stage needs the input as it was before gain and output level were applied to it.
        for (int c = 0; c < 2; ++c)
            vec::copy (dry_copy.getWritePointer (c), main[c], n);
        build_side_chain (block, sidechain, n);

        auto sc = stereo_block (side_chain, n);
        process_side_chain_bands (sc);

        // The side-chain buffer doubles as the gain buffer: it holds rectified levels up to
        // `detect` and gains afterwards. The rectifying is required, because the compressor's
        // logarithm reads the exponent from the raw bits and a sign bit would corrupt it.
        float* const gain[2] { side_chain.getWritePointer (0), side_chain.getWritePointer (1) };
        for (int c = 0; c < 2; ++c)
            vec::abs (gain[c], gain[c], n);
        self().detect (gain, n, min_gain);
        for (int c = 0; c < 2; ++c)
            vec::multiply (main[c], gain[c], n);

        // Acts on the processed signal alone, as the dry part is mixed in afterwards. The final
        // gain further down scales both.
        output_glider.process (block);

        const float mix = dynamics.parameters->mix;
        if (mix != 1.0f)
            for (int c = 0; c < 2; ++c)
            {
                // Scaling comes first so that the dry part is not scaled as well: a mix of 0.3
                // gives 0.3 processed plus 0.7 dry.
                vec::scale_in_place (main[c], mix, n);
                vec::scale_add (main[c], dry_copy.getReadPointer (c), 1.0f - mix, n);
            }

        final_output_glider.process (block);
    }

    follow_peaks (output_peak, main[0], main[1], n);
    dynamics.output_level_db->set (level_db (output_peak[0]), level_db (output_peak[1]));
}

template <typename T, typename Module>
void Dynamics_Module<T, Module>::build_side_chain (juce::dsp::AudioBlock<float>& block, juce::dsp::AudioBlock<float>& sidechain, int n)
{
    // A link of 0 keeps the channels apart (weights 1 and 0), 0.5 gives 0.75 and 0.25, and 1 feeds
    // both detectors the average. At full link, inputs of 0.8 and 0.2 both become 0.5, so neither
    // channel is turned down more than the other.
    const float link = dynamics.parameters->lr_link;
    const float own = juce::jlimit (-1.0f, 1.0f, 1.0f - link * 0.5f);
    const float cross = juce::jlimit (-1.0f, 1.0f, link * 0.5f);
    const float* l = block.getChannelPointer (0);
    const float* r = block.getChannelPointer (1);
    float* sl = side_chain.getWritePointer (0);
    float* sr = side_chain.getWritePointer (1);
    vec::scale (sl, l, own, n);
    vec::scale_add (sl, r, cross, n);
    vec::scale (sr, r, own, n);
    vec::scale_add (sr, l, cross, n);

    const float ext = dynamics.parameters->ext_sc_mix;
    if (ext == 0.0f)
        return;
    // The internal part shrinks even if no external signal arrives. With `ext_sc_mix` at 1 and an
    // empty external block, the detector therefore hears silence.
    for (int c = 0; c < 2; ++c)
        vec::scale_in_place (side_chain.getWritePointer (c), 1.0f - ext, n);
    if (sidechain.getNumChannels() >= 2)
        for (int c = 0; c < 2; ++c)
            vec::scale_add (side_chain.getWritePointer (c), sidechain.getChannelPointer ((size_t) c), ext, n);
}

template <typename T, typename Module>
void Dynamics_Module<T, Module>::publish_reduction() noexcept
{
    // The smallest linear gain becomes a level in dB: 1 reads as 0 dB, 0.5 as about -6.02 dB and 0
    // as -100 dB.
    dynamics.gain_reduction_db->set (level_db (min_gain[0]), level_db (min_gain[1]));
}

// The parameter receives the linear gain of the channel that was reduced more, not a value in dB,
// so 1 stands for no reduction.
template <typename T, typename Module>
void Dynamics_Module<T, Module>::set_meter_parameter() noexcept
{
    // A plain AudioParameterFloat: setValue stores an atomic and notifies
    // no listener, so it neither allocates nor locks.
    if (meter_parameter != nullptr)
        meter_parameter->setValue (std::min (min_gain[0], min_gain[1]));
}

// The three bands run in series and in place. The listen path and the detector path share these
// filters and their memory, so a piece of signal may pass through here just once.
template <typename T, typename Module>
void Dynamics_Module<T, Module>::process_side_chain_bands (juce::dsp::AudioBlock<float>& block)
{
    for (int b = 0; b < 3; ++b)
        EQ_Band_Processor<SC_EQ_Type>::configure_and_process_band (block, sc_bands[(size_t) b], sc_parameters[b], sc_listeners[b]);
}

template <typename T, typename Module>
void Dynamics_Module<T, Module>::clear_side_chain_bands()
{
    for (auto& band : sc_bands)
        band.reset_filters();
}

template <typename T, typename Module>
void Dynamics_Module<T, Module>::recompute_side_chain_bands()
{
    for (auto& listener : sc_listeners)
        listener.parameterChanged (sc_rate_id, 0.0f);
}

template <typename T, typename Module>
juce::AudioProcessorValueTreeState::Listener* Dynamics_Module<T, Module>::side_chain_band_listener (unsigned long band)
{
    return &sc_listeners[band];
}

// ---------------------------------------------------------------------------

Comp_Module::Comp_Module (Processor_Info& i)
    : Dynamics_Module (i, i.comp, i.comp_sc_eq_bands, i.comp_input_level_db, i.comp_output_level_db, i.comp_gain_reduction_db),
      ratio_listener (dynamics),
      sc_listen_listener (&i, this, &i.comp.sc_eq_listen_enabled)
{
}

juce::AudioProcessorValueTreeState::Listener* Comp_Module::getParameterListener (unsigned long, unsigned long band, unsigned long kind)
{
    if (kind == 2)
        return &ratio_listener;
    if (kind == 11)
        return &sc_listen_listener;
    return shared_listener (band, kind);
}

namespace
{
// Plain-arithmetic log2 and exp2, and a select on the bits, so that the
// compressor's per-sample curve and gain loops vectorise (a float select or
// library call in them keeps the compiler from it). Both are within about
// 1e-7 of the exact functions.

// log2 of x >= 0: the exponent plus the atanh series of the mantissa in
// [1, 2). log2 (1) is exactly 0; 0 and denormals give -127 or less.
inline float log2_approx (float x) noexcept
{
    // For 0.75 the exponent field gives -1 and the mantissa 1.5, so t is 0.2 and the series adds
    // about 0.585, making -0.415. The input must not be negative, since the shift would take the
    // sign bit for part of the exponent.
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    const float e = (float) ((int) (bits >> 23) - 127);
    bits = (bits & 0x007fffffu) | 0x3f800000u;
    float m;
    std::memcpy (&m, &bits, sizeof m);
    const float t = (m - 1.0f) / (m + 1.0f);
    const float t2 = t * t;
    return e + t * (2.885390081777927f + t2 * (0.961796693925976f + t2 * (0.577078016355585f + t2 * (0.412198583111132f
                   + t2 * (0.320598897975325f + t2 * (0.262308189252539f + t2 * (0.221953083213687f + t2 * 0.192359338785195f)))))));
}

// 2^x for -126 <= x <= 0: the integer part into the exponent, the Taylor
// series of the rest in (-1/2, 1/2]. Exactly 1 at 0.
inline float exp2_approx (float x) noexcept
{
    // Truncation after subtracting 0.5 rounds to the nearest integer for x <= 0 but not for
    // positive x: -0.3 gives 0 with a rest of -0.3, and -0.7 gives -1 with a rest of 0.3.
    const int i = (int) (x - 0.5f);
    const float f = x - (float) i;
    const float p = 1.0f + f * (0.6931471805599453f + f * (0.2402265069591007f + f * (0.05550410866482158f + f * (0.009618129107628477f
                    + f * (0.0013333558146428443f + f * (0.00015403530393381608f + f * 1.5252733804059841e-05f))))));
    // Builds 2^i by writing the biased exponent directly. From i = -126 upwards the field is at
    // least 1, so the scale is a normal float.
    const std::uint32_t bits = (std::uint32_t) (i + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof scale);
    return p * scale;
}

inline float pick (bool condition, float a, float b) noexcept
{
    std::uint32_t ia, ib;
    std::memcpy (&ia, &a, sizeof ia);
    std::memcpy (&ib, &b, sizeof ib);
    // Becomes all ones for true and 0 for false. Both candidates are computed before the call, so
    // the one not chosen must be harmless to compute too.
    const std::uint32_t mask = 0u - (std::uint32_t) condition;
    const std::uint32_t r = (ia & mask) | (ib & ~mask);
    float out;
    std::memcpy (&out, &r, sizeof out);
    return out;
}

// The compressor's static curve over a block: below the knee nothing, in the
// knee (1 - 1/R) (d + K/2)^2 / 2K, above it (1 - 1/R) d, d being the level
// over the threshold. A level of 0 counts as -100 dB.
void static_curve (float* x, int n, float threshold, float knee_db, float half_knee_db, float inv_ratio) noexcept
{
    // A knee of 0 gets its own constants, because `knee_scale` would otherwise divide by zero.
    // With `knee` at 0 the quadratic term vanishes and the hard corner remains.
    const bool soft = knee_db > 0.0f;
    const float knee = soft ? knee_db : 0.0f;
    const float half_knee = soft ? half_knee_db : 0.0f;
    const float slope = 1.0f - inv_ratio;
    const float knee_scale = soft ? slope / (2.0f * knee_db) : 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float level = std::max (-100.0f, DB_PER_OCTAVE * log2_approx (x[i]));
        const float over = level - threshold;
        // Clamps instead of branches: 0 below the knee, the quadratic inside
        // it, and at its top edge the quadratic's (1 - 1/R) K/2 plus the
        // straight part beyond.
        const float u = std::min (std::max (over + half_knee, 0.0f), knee);
        // The result is a reduction in positive dB. With threshold -20, knee 6 and ratio 4, a
        // level of -20 gives 0.0625 * 3^2 = 0.5625 dB. A level of -10 gives 0.0625 * 6^2 + 0.75 *
        // 7 = 7.5 dB, the same as 0.75 * 10.
        x[i] = knee_scale * u * u + slope * std::max (over - half_knee, 0.0f);
    }
}

// Gain of a reduction state in dB: 10^(-state/20), and 0 from 100 dB on.
inline float reduction_to_gain (float state) noexcept
{
    // The inner `pick` feeds 0 to the exponential when the state is out of range, keeping its
    // argument valid although the result is discarded. A state of 20 gives 0.1; a NaN state fails
    // the comparison and gives 0.
    const bool audible = state < 100.0f;
    return pick (audible, exp2_approx (pick (audible, state, 0.0f) * OCTAVES_PER_MINUS_DB), 0.0f);
}

void reductions_to_gains (float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        x[i] = reduction_to_gain (x[i]);
}
} // namespace

// Each buffer passes through three meanings in place: rectified level, wanted reduction in dB,
// then gain. Smoothing happens on the dB values, between the curve and the conversion to gain.
void Comp_Module::detect (float* const x[2], int n, float smallest[2]) noexcept
{
    const auto& d = dynamics;
    for (int c = 0; c < 2; ++c)
        static_curve (x[c], n, d.parameters->threshold_db, d.knee_db, d.half_knee_db, d.inv_ratio);

    // The detector one-pole, both channels in one pass so that their
    // recursions overlap. The largest state gives the smallest gain.
    const float attack = d.attack_coefficient;
    // Attack applies while the wanted reduction exceeds the state, release otherwise. With an
    // attack coefficient of 0.9, a jump from 0 to 10 dB moves the state to 1 dB on the first
    // sample.
    const float release = d.release_coefficient;
    float* const l = x[0];
    float* const r = x[1];
    float s0 = detector_state[0], s1 = detector_state[1];
    float top0 = 0.0f, top1 = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float r0 = l[i], r1 = r[i];
        s0 = r0 + (r0 > s0 ? attack : release) * (s0 - r0);
        s1 = r1 + (r1 > s1 ? attack : release) * (s1 - r1);
        top0 = std::max (top0, s0);
        top1 = std::max (top1, s1);
        l[i] = s0;
        r[i] = s1;
    }
    detector_state[0] = s0;
    detector_state[1] = s1;

    for (int c = 0; c < 2; ++c)
        reductions_to_gains (x[c], n);
    // Combined with the value passed in, so the pieces of a long block add up to one minimum.
    smallest[0] = std::min (smallest[0], reduction_to_gain (top0));
    smallest[1] = std::min (smallest[1], reduction_to_gain (top1));
}

// ---------------------------------------------------------------------------

Gate_Module::Gate_Module (Processor_Info& i)
    : Dynamics_Module (i, i.gate, i.gate_sc_eq_bands, i.gate_input_level_db, i.gate_output_level_db, i.gate_gain_reduction_db),
      ratio_listener (&i, &i.gate.ratio, true),
      sc_listen_listener (&i, this, &i.gate.sc_eq_listen_enabled)
{
    // Sized for two channels because `detect` indexes both. The coefficients are computed here
    // too, so that they match the rate `dynamics` already holds before any prepare.
    fast_state.assign (2, 0.0f);
    rate_changed_kind();
}

juce::AudioProcessorValueTreeState::Listener* Gate_Module::getParameterListener (unsigned long, unsigned long band, unsigned long kind)
{
    if (kind == 2)
        return &ratio_listener;
    if (kind == 11)
        return &sc_listen_listener;
    return shared_listener (band, kind);
}

void Gate_Module::prepare_kind (int channels)
{
    rate_changed_kind();
    fast_state.assign ((size_t) channels, 0.0f);
}

void Gate_Module::reset_kind() noexcept
{
    std::fill (fast_state.begin(), fast_state.end(), 0.0f);
}

void Gate_Module::rate_changed_kind() noexcept
{
    // -2 pi 1000 / rate: a period in ms becomes a one-pole at 1000/period Hz.
    const double m = -6283.185307179586 / dynamics.rate;
    // A coefficient of 0 makes the envelope follow its input at once, and taking it for very short
    // periods avoids a division by zero. For comparison, 50 ms at 48 kHz gives about 0.9974.
    fixed_rise_coefficient = fixed_rise_period < 0.001f ? 0.0f : (float) std::exp (m / fixed_rise_period);
    fixed_fall_coefficient = fixed_fall_period < 0.001f ? 0.0f : (float) std::exp (m / fixed_fall_period);
}

void Gate_Module::detect (float* const x[2], int n, float smallest[2]) noexcept
{
    const auto& d = dynamics;
    const float threshold = d.threshold_lin;
    const float inv_threshold = d.inv_threshold_lin;
    // The gain is (state / threshold)^(ratio - 1), which makes the output fall `ratio` dB for each
    // dB below the threshold. With threshold 0.1, state 0.05 and ratio 3, the gain is 0.5^2 =
    // 0.25: a level 6 dB under the threshold ends up 18 dB under it.
    const float exponent = d.parameters->ratio - 1.0f;
    const float rise = fixed_rise_coefficient;
    const float fall = fixed_fall_coefficient;
    const float attack = d.attack_coefficient;
    const float release = d.release_coefficient;

    // First envelope of the squared signal (instant rise, 20 Hz fall), its
    // square root into the attack/release one-pole, then the expansion law.
    // Below 1 by construction; the bound keeps an out-of-range ratio harmless.
    auto step = [&] (float v, float& fast, float& state) noexcept {
        const float e = v * v;
        fast = e + (e > fast ? rise : fall) * (fast - e);
        const float a = std::sqrt (fast);
        // Attack applies while the signal envelope rises, which is when the gate opens, and
        // release while it falls and the gate closes.
        state = a + (a > state ? attack : release) * (state - a);
        // Above the threshold the power function is skipped. There is no jump at the switch, since
        // a state equal to the threshold gives a gain of 1 as well.
        return state > threshold ? 1.0f : std::min (1.0f, std::pow (state * inv_threshold, exponent));
    };

    float* const l = x[0];
    float* const r = x[1];
    float f0 = fast_state[0], f1 = fast_state[1];
    float s0 = detector_state[0], s1 = detector_state[1];
    // Starts from the values passed in rather than from 1, so the minimum spans the pieces of one
    // block.
    float m0 = smallest[0], m1 = smallest[1];
    for (int i = 0; i < n; ++i)
    {
        const float g0 = step (l[i], f0, s0);
        const float g1 = step (r[i], f1, s1);
        m0 = std::min (m0, g0);
        m1 = std::min (m1, g1);
        l[i] = g0;
        r[i] = g1;
    }
    // The loop worked on local copies; without this write-back the next piece would start from old
    // envelopes.
    fast_state[0] = f0;
    fast_state[1] = f1;
    detector_state[0] = s0;
    detector_state[1] = s1;
    smallest[0] = m0;
    smallest[1] = m1;
}

// The template's member functions are defined in this source file, so other sources can link just
// to the versions instantiated here. A further module built on the template needs its own line.
template class Dynamics_Module<Compressor_Type, Comp_Module>;
template class Dynamics_Module<Gate_Type, Gate_Module>;

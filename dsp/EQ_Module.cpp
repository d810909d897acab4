/*
 * Filters a block in place through one of two equalisers, whose index picks its settings, filters
 * and level slots out of the shared Processor_Info. Parameter changes reach the band listeners,
 * which update those records under the callback lock; process_module then glides each band to its
 * new values. A new sample rate takes the same route, as a pseudo parameter id sent to the
 * listeners.
 */
#include "dsp/EQ_Module.h"

namespace
{
// The listeners keep the address of `glide`, not its value. The constructor can thus pass it
// before that member is initialised, and a later rate change reaches each band.
std::array<EQ_Params_Listener<Normal_EQ_Type>, NUM_EQ_BANDS> make_band_listeners (float* glide, int m, Processor_Info& info)
{
    auto make = [&] (int k) {
        return EQ_Params_Listener<Normal_EQ_Type> (glide, k, &info.eq_bands[m][k], &info.eq_parameters[m][k],
                                                   &info.eq_parameters[m][0], &info.eq_auto_gain_db[m], &info);
    };
    return { make (0), make (1), make (2), make (3), make (4), make (5) };
}

// Jumps at once to a louder sample, else decays by 0.99992 per sample, about 33 dB per second at
// 48 kHz and faster at higher rates. From 0.001 (-60 dB) down the peak drops to zero instead of
// shrinking on.
void follow_peak (float& peak, const float* x, size_t n) noexcept
{
    float p = peak;
    for (size_t i = 0; i < n; ++i)
    {
        const float a = std::abs (x[i]);
        if (a > p)
            p = a;
        else if (p > 0.001f)
            p *= 0.99992f;
        else
            p = 0.0f;
    }
    peak = p;
}

float peak_to_db (float peak) noexcept
{
    return peak > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (peak)) : -100.0f;
}
} // namespace

// module_index must stay declared before the members whose initialisers read it. Listeners parse
// an id only from word_offset on, so the 1 in rate_id picks no band and one id serves them all.
EQ_Module::EQ_Module (int module_index_, Processor_Info& info_)
    : DSP_Module (info_, &info_.eq_enabled[module_index_ == 0 ? 0 : 1]),
      module_index (module_index_ == 0 ? 0 : 1),
      auto_gain_glider (&info_.eq_auto_gain_db[module_index]),
      output_glider (&info_.eq_output_db[module_index]),
      band_listeners (make_band_listeners (&glide_coefficient, module_index, info_)),
      auto_gain_listener (&info_, &info_.eq_auto_gain_enabled[module_index], false),
      output_listener (&info_, &info_.eq_output_db[module_index], false),
      rate_id (juce::String (module_index == 0 ? "eqtop" : "eqbot") + "1rate")
{
    // Bands are designed from their defaults before any listener has run.
    for (auto& l : band_listeners)
        l.parameterChanged (rate_id, 0.0f);
}

juce::AudioProcessorValueTreeState::Listener* EQ_Module::getParameterListener (unsigned long, unsigned long band, unsigned long kind)
{
    switch (kind)
    {
        case 7: return &enable.listener;
        case 8: return &output_listener;
        case 10: return &auto_gain_listener;
        default: return band < band_listeners.size() ? &band_listeners[band] : nullptr;
    }
}

void EQ_Module::prepare_module (const juce::dsp::ProcessSpec& spec)
{
    reset_module();
    auto_gain_glider.coefficient = output_glider.coefficient = one_pole_coefficient (spec.sampleRate);
    sampling_rate_changed_module (spec.sampleRate);
    {
        // Listeners write these fields under the same lock. Each fade jumps to its end, so an
        // enabled band starts at full effect instead of fading in.
        const juce::ScopedLock sl (info.callback_lock());
        for (auto& p : info.eq_parameters[module_index])
        {
            const float v = p.enabled ? 1.0f : 0.0f;
            p.fade_value = v;
            p.fade_target = v;
            p.fading = false;
        }
    }
    info.spectrum_fifos[module_index].prepare ((int) spec.maximumBlockSize);
}

void EQ_Module::reset_module()
{
    for (auto& b : info.eq_bands[module_index])
        b.reset_filters();
}

// The redesign reads info.processing_sample_rate, not `rate`, so the new rate must be stored there
// before this call.
void EQ_Module::sampling_rate_changed_module (double rate)
{
    for (auto& l : band_listeners)
        l.parameterChanged (rate_id, 0.0f);
    auto_gain_glider.coefficient = output_glider.coefficient = one_pole_coefficient (rate);
    // A 20 ms time constant: at 48 kHz that is 960 samples, so exp(-1/960) = 0.99896 of the
    // distance remains after each step. Enable fades use it too.
    glide_coefficient = (float) std::exp ((-1.0 / rate) / 0.02);
}

// A mono block leaves the second channel's peak and level as they were.
void EQ_Module::publish_levels (float (&peak)[2], const juce::dsp::AudioBlock<float>& block, Stereo_Level* levels) noexcept
{
    const auto channels = std::min<size_t> (2, block.getNumChannels());
    for (size_t c = 0; c < channels; ++c)
    {
        follow_peak (peak[c], block.getChannelPointer (c), block.getNumSamples());
        levels[c][module_index].store (peak_to_db (peak[c]), std::memory_order_release);
    }
}

void EQ_Module::process_module (juce::dsp::AudioBlock<float>& block, juce::dsp::AudioBlock<float>&)
{
    const auto n = block.getNumSamples();
    if (n == 0 || block.getNumChannels() == 0)
        return;

    publish_levels (input_peak, block, info.eq_input_level_db);

    auto& bands = info.eq_bands[module_index];
    auto& records = info.eq_parameters[module_index];
    // Bands run in series, each on the previous one's output; a disabled band whose fade has ended
    // returns at once.
    for (int k = 0; k < NUM_EQ_BANDS; ++k)
        EQ_Band_Processor<Normal_EQ_Type>::configure_and_process_band (block, bands[(size_t) k], records[k], band_listeners[(size_t) k]);

    if (info.eq_auto_gain_enabled[module_index])
        auto_gain_glider.process (block);
    output_glider.process (block);

    publish_levels (output_peak, block, info.eq_output_level_db);

    const float* l = block.getChannelPointer (0);
    const float* r = block.getNumChannels() > 1 ? block.getChannelPointer (1) : nullptr;
    info.spectrum_fifos[module_index].push (l, r, (int) n);
}

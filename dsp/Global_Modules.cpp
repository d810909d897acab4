/*
 * Applies the input gain compensation, left/right balance and stereo width and pan settings.
 * Parameter listeners store each new value in the shared Processor_Info and update what the module
 * derives from it, taking the callback lock for the derived values that processing reads. Balance
 * is left to a JUCE panner, while width and pan are merged into one 2x2 matrix that process glides
 * towards in decibels.
 */
#include "dsp/Global_Modules.h"

// input_gain and compensation are given the addresses of the two dB values, one in info_ and one
// in this object, so both must stay in place while they are used.
Compensated_Input_Gain_Module::Compensated_Input_Gain_Module (Processor_Info& info_)
    : info (&info_), listener (*this), compensation_db (-info_.input_gain_db),
      input_gain (&info_.input_gain_db), compensation (&compensation_db)
{
}

void Compensated_Input_Gain_Module::Input_Gain_Listener::parameterChanged (const juce::String&, float value)
{
    // Both values change under one hold of the lock, so code that also holds it sees a gain with
    // its matching compensation.
    const juce::ScopedLock sl (module.info->callback_lock());
    module.info->input_gain_db = value;
    module.compensation_db = -value;
}

LR_Balance_Module::LR_Balance_Module (Processor_Info& info_)
    : info (&info_), listener (*this)
{
    // At centre this rule passes both channels at unity; moving off centre only lowers the
    // opposite side.
    panner.setRule (juce::dsp::PannerRule::balanced);
    panner.setPan (juce::jlimit (-1.0f, 1.0f, info_.lr_balance.load()));
    // Gives the panner a valid rate until prepare is called with the real one.
    prepare (44100.0);
}

void LR_Balance_Module::prepare (double sample_rate)
{
    panner.prepare ({ sample_rate, 512, 2 });
}

void LR_Balance_Module::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    // Anything but stereo passes unchanged.
    if (block.getNumChannels() != 2 || block.getNumSamples() == 0)
        return;
    juce::dsp::ProcessContextReplacing<float> context (block);
    panner.process (context);
}

void LR_Balance_Module::LR_Balance_Module_Listener::parameterChanged (const juce::String&, float value)
{
    module.info->lr_balance = value;
    const juce::ScopedLock sl (module.info->callback_lock());
    module.panner.setPan (juce::jlimit (-1.0f, 1.0f, value));
}

Width_Pan_Module::Width_Pan_Module (Processor_Info& info_)
    : info (&info_), pan_listener (*this), width_listener (*this)
{
}

// Sizes the copy buffer here so that process need not allocate; blocks longer than max_block are
// left unprocessed. The coefficient is the share of the remaining distance kept per sample: 0
// jumps at once, and values near 1 glide slowly.
void Width_Pan_Module::prepare (int max_block, float coefficient_)
{
    left_copy.resize ((size_t) max_block);
    left_copy.shrink_to_fit();
    coefficient = coefficient_;
}

namespace
{
float matrix_gain_db (float value) noexcept
{
    return value > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (value)) : -100.0f;
}
} // namespace

// Width mixes the channels first, then pan moves what one side loses into the other. Entries 0 and
// 1 feed left from left and right, 2 and 3 feed right. Width 1 at centre pan gives 0, -100, -100
// and 0 dB.
void Width_Pan_Module::update_matrix() noexcept
{
    const float a = width_gains[0], b = width_gains[1];
    const float c = pan_gains[0], d = pan_gains[1];
    const float k = pan_compensation;
    matrix_db[0] = matrix_gain_db (k * (a * c + b * (1.0f - d)));
    matrix_db[1] = matrix_gain_db (b * c + a * (1.0f - d));
    matrix_db[2] = matrix_gain_db (b * d + a * (1.0f - c));
    matrix_db[3] = matrix_gain_db (k * (a * d + b * (1.0f - c)));
}

void Width_Pan_Module::Width_L_Listener::parameterChanged (const juce::String&, float value)
{
    auto& m = module;
    m.info->mark_changed();
    m.info->width = value;
    // Width 1 keeps the channels apart, 0 gives each side half of both, and -1 swaps them.
    const float w = value * 0.5f + 0.5f;
    m.width_gains[0] = juce::jlimit (-1.0f, 1.0f, w);
    m.width_gains[1] = juce::jlimit (-1.0f, 1.0f, 1.0f - w);
    const juce::ScopedLock sl (m.info->callback_lock());
    m.update_matrix();
}

void Width_Pan_Module::Pan_Listener::parameterChanged (const juce::String&, float value)
{
    auto& m = module;
    m.info->mark_changed();
    m.info->pan = value;
    // At pan 0.5 the left gain is 0.5 and the right stays at 1.
    m.pan_gains[0] = juce::jlimit (0.0f, 1.0f, 1.0f - value);
    m.pan_gains[1] = juce::jlimit (0.0f, 1.0f, 1.0f + value);
    // -3 dB at either end: the law is even in the pan value.
    m.pan_compensation = 1.0f - 0.29205424f * value * value;
    const juce::ScopedLock sl (m.info->callback_lock());
    m.update_matrix();
}

void Width_Pan_Module::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto n = (int) block.getNumSamples();
    if (n == 0 || block.getNumChannels() < 2 || (size_t) n > left_copy.size())
        return;
    float* l = block.getChannelPointer (0);
    float* r = block.getChannelPointer (1);
    float* lc = left_copy.data();
    // The left channel is overwritten before the right is computed, which still needs the original
    // left.
    vec::copy (lc, l, n);

    bool settled = true;
    // All four entries must be within 0.1 dB of their targets; otherwise the whole block glides.
    for (int j = 0; j < 4; ++j)
        settled = settled && std::abs (current_db[j] - matrix_db[j]) < 0.1f;

    if (settled)
    {
        float g[4];
        for (int j = 0; j < 4; ++j)
        {
            // Snapping removes the last remainder, which the glide alone would only approach.
            current_db[j] = matrix_db[j];
            g[j] = db_to_gain (current_db[j]);
        }
        // The identity needs no arithmetic and stays bit-exact.
        if (g[0] == 1.0f && g[1] == 0.0f && g[2] == 0.0f && g[3] == 1.0f)
            return;
        vec::scale_in_place (l, g[0], n);
        // This must come before the right channel is scaled, since it needs the original right
        // samples.
        vec::scale_add (l, r, g[1], n);
        vec::scale_in_place (r, g[3], n);
        vec::scale_add (r, lc, g[2], n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        float g[4];
        for (int j = 0; j < 4; ++j)
        {
            const float t = matrix_db[j];
            // One-pole smoothing in dB, carried across blocks by current_db.
            current_db[j] = t + coefficient * (current_db[j] - t);
            g[j] = db_to_gain (current_db[j]);
        }
        l[i] = g[0] * l[i] + g[1] * r[i];
        r[i] = g[2] * lc[i] + g[3] * r[i];
    }
}

#pragma once

#include "dsp/Relaxed.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <cmath>
#include <type_traits>

#include "dsp/Vector_Ops.h"
#include "processor/Processor_Info.h"

class DSP_Module;
class SolvaneAudioProcessor;

// One-pole coefficient of a 34 ms time constant at `rate`.
inline float one_pole_coefficient (double rate) noexcept
{
    return (float) std::exp ((-1.0 / rate) / 0.034);
}

// Linear gain of a dB value; at or below -100 dB the gain is exactly zero.
inline float db_to_gain (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f;
}

void reset_enable_owner (DSP_Module& owner);
void reset_enable_owner (SolvaneAudioProcessor& owner);

// Cross-fade between a stage's input and its output while the stage is
// switched on or off, so that switching never clicks.
template <typename T>
class Smoothing_Enable_Module
{
public:
    class Enabled_Listener : public juce::AudioProcessorValueTreeState::Listener
    {
    public:
        explicit Enabled_Listener (Smoothing_Enable_Module& m) : module (m) {}

        void parameterChanged (const juce::String&, float value) override
        {
            auto& m = module;
            if (m.mark_changed)
                m.info->mark_changed();
            const bool was_enabled = *m.enabled;
            const juce::ScopedLock sl (m.info->callback_lock());
            *m.enabled = value != 0.0f;
            if (value != 0.0f && ! was_enabled)
                reset_enable_owner (*m.owner);
            m.target = *m.enabled ? 1.0f : 0.0f;
            m.fading = true;
        }

    private:
        Smoothing_Enable_Module& module;
    };

    Smoothing_Enable_Module (T* owner_, Processor_Info* info_, Relaxed<bool>* enabled_)
        : listener (*this), owner (owner_), info (info_), enabled (enabled_)
    {
    }

    // Sizes the dry buffer and starts without a fade at the current enable.
    void prepare (int num_channels, int max_block, double rate)
    {
        if (dry_buffer.getNumChannels() != num_channels || dry_buffer.getNumSamples() != max_block)
            dry_buffer.setSize (num_channels, max_block);
        current = target = *enabled ? 1.0f : 0.0f;
        fading = false;
        coefficient = one_pole_coefficient (rate);
    }

    // Keeps the stage's input for the blend.
    void copy_dry (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        const auto n = (int) block.getNumSamples();
        const auto channels = juce::jmin ((int) block.getNumChannels(), dry_buffer.getNumChannels());
        jassert (n <= dry_buffer.getNumSamples());
        for (int ch = 0; ch < channels; ++ch)
            vec::copy (dry_buffer.getWritePointer (ch), block.getChannelPointer ((size_t) ch), n);
    }

    // Whether the block road must run the stage at all this block.
    bool is_active() const noexcept { return fading || *enabled; }

    // Blends the processed block with the dry copy while fading.
    void enable_with_smoothing (juce::dsp::AudioBlock<float>& block) noexcept
    {
        if (! fading)
            return;
        const auto n = (int) block.getNumSamples();
        const auto channels = juce::jmin ((int) block.getNumChannels(), dry_buffer.getNumChannels());
        for (int i = 0; i < n; ++i)
        {
            advance();
            for (int ch = 0; ch < channels; ++ch)
            {
                float* out = block.getChannelPointer ((size_t) ch);
                out[i] = dry_buffer.getReadPointer (ch)[i] * (1.0f - current) + out[i] * current;
            }
        }
    }

    // One sample of the fade law.
    void advance() noexcept
    {
        current = target + coefficient * (current - target);
        if (std::abs (current - target) < 0.001f)
        {
            current = target;
            if (target == 0.0f || target == 1.0f)
                fading = false;
        }
    }

    Enabled_Listener listener;
    T* owner;
    Processor_Info* info;
    Relaxed<bool>* enabled;
    bool mark_changed = true;
    float current = 1.0f;
    float target = 1.0f;
    float coefficient = 0.99933326f;
    bool fading = false;
    juce::AudioBuffer<float> dry_buffer;
};

// A processing stage of the chain.
class DSP_Module
{
public:
    DSP_Module (Processor_Info& info_, Relaxed<bool>* enabled)
        : enable (this, &info_, enabled), info (info_)
    {
    }
    virtual ~DSP_Module() = default;

    // The listener the processor attaches for the parameter of `kind` and
    // `band`; the first argument is unused by every module.
    virtual juce::AudioProcessorValueTreeState::Listener* getParameterListener (unsigned long, unsigned long band, unsigned long kind) = 0;
    virtual void prepare_module (const juce::dsp::ProcessSpec& spec) = 0;
    virtual void reset_module() = 0;
    virtual void process_module (juce::dsp::AudioBlock<float>& block, juce::dsp::AudioBlock<float>& sidechain) = 0;
    virtual void sampling_rate_changed_module (double rate) = 0;

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        enable.prepare ((int) spec.numChannels, (int) spec.maximumBlockSize, spec.sampleRate);
        prepare_module (spec);
    }

    // The block road's contract for one stage and one block.
    void run (juce::dsp::AudioBlock<float>& block, juce::dsp::AudioBlock<float>& sidechain)
    {
        if (enable.fading)
            enable.copy_dry (block);
        else if (! *enable.enabled)
            return;
        process_module (block, sidechain);
        enable.enable_with_smoothing (block);
    }

    Smoothing_Enable_Module<DSP_Module> enable;

protected:
    Processor_Info& info;
};

inline void reset_enable_owner (DSP_Module& owner) { owner.reset_module(); }

// A dB gain gliding toward a target that a listener writes.
class Smoothed_Gain_Module
{
public:
    explicit Smoothed_Gain_Module (const Relaxed<float>* target)
        : current_db (*target), target_db (target)
    {
    }

    void process (juce::dsp::AudioBlock<float>& block) noexcept
    {
        const auto n = (int) block.getNumSamples();
        if (n == 0 || block.getNumChannels() < 2)
            return;
        float* l = block.getChannelPointer (0);
        float* r = block.getChannelPointer (1);
        float t = *target_db;
        if (std::abs (current_db - t) < 0.1f)
        {
            current_db = t;
            const float g = db_to_gain (t);
            vec::scale_in_place (l, g, n);
            vec::scale_in_place (r, g, n);
            return;
        }
        for (int i = 0; i < n; ++i)
        {
            t = *target_db;
            current_db = t + coefficient * (current_db - t);
            const float g = db_to_gain (current_db);
            l[i] *= g;
            r[i] *= g;
        }
    }

    float coefficient = 0.99933326f;
    float current_db;
    const Relaxed<float>* target_db;
};

// Stores a parameter value under the callback lock: as it is, or, for an
// on/off parameter, as a bool.
template <typename V>
class Stored_Value_Listener : public juce::AudioProcessorValueTreeState::Listener
{
public:
    Stored_Value_Listener (Processor_Info* info_, Relaxed<V>* target_, bool mark_changed_ = false)
        : info (info_), target (target_), mark_changed (mark_changed_)
    {
    }

    void parameterChanged (const juce::String&, float value) override
    {
        if (mark_changed)
            info->mark_changed();
        const juce::ScopedLock sl (info->callback_lock());
        if constexpr (std::is_same_v<V, bool>)
            *target = value != 0.0f;
        else
            *target = value;
    }

    Processor_Info* info;
    Relaxed<V>* target;
    bool mark_changed;
};

using Float_Listener = Stored_Value_Listener<float>;
using Bool_Listener = Stored_Value_Listener<bool>;

// Side-chain listen switch of the compressor or gate: resets the module on
// every change, on and off.
template <typename M>
class Module_Enabled_Listener : public juce::AudioProcessorValueTreeState::Listener
{
public:
    Module_Enabled_Listener (Processor_Info* info_, M* module_, Relaxed<bool>* flag_)
        : info (info_), module (module_), flag (flag_)
    {
    }

    void parameterChanged (const juce::String&, float value) override
    {
        if (mark_changed)
            info->mark_changed();
        const juce::ScopedLock sl (info->callback_lock());
        *flag = value != 0.0f;
        module->reset_module();
    }

    Processor_Info* info;
    M* module;
    bool mark_changed = false;
    Relaxed<bool>* flag;
};

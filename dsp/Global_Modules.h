/*
 * Declares three stereo level stages (gain with its inverse, balance, width with pan) that
 * parameter changes steer. Each nested listener holds a reference to the module that owns it,
 * which gives parameterChanged a way to that module's state. Since such a reference stays bound to
 * one object, a module must keep its address while its listeners are in use. The width and pan
 * stage stores its input gains apart from the matrix targets that update_matrix derives from them.
 */
#pragma once

#include "dsp/DSP_Module.h"

// Input gain and the output gain that undoes it.
class Compensated_Input_Gain_Module
{
public:
    class Input_Gain_Listener : public juce::AudioProcessorValueTreeState::Listener
    {
    public:
        explicit Input_Gain_Listener (Compensated_Input_Gain_Module& m) : module (m) {}
        void parameterChanged (const juce::String&, float value) override;

    private:
        Compensated_Input_Gain_Module& module;
    };

    explicit Compensated_Input_Gain_Module (Processor_Info& info);

    Processor_Info* info;
    // Constructed before the two gain modules below, so it can only store the reference at that
    // point; a callback must wait until construction ends.
    Input_Gain_Listener listener;
    Relaxed<float> compensation_db = 0.0f;
    Smoothed_Gain_Module input_gain;
    Smoothed_Gain_Module compensation;
};

// Left/right balance through JUCE's panner with the balanced rule.
class LR_Balance_Module
{
public:
    class LR_Balance_Module_Listener : public juce::AudioProcessorValueTreeState::Listener
    {
    public:
        explicit LR_Balance_Module_Listener (LR_Balance_Module& m) : module (m) {}
        void parameterChanged (const juce::String&, float value) override;

    private:
        LR_Balance_Module& module;
    };

    explicit LR_Balance_Module (Processor_Info& info);

    // Must run before process, since the panner works out its ramp length in samples from the
    // rate.
    void prepare (double sample_rate);
    // Snaps both gain ramps to their targets.
    void snap() { panner.reset(); }
    void process (juce::dsp::AudioBlock<float>& block) noexcept;

    Processor_Info* info;
    LR_Balance_Module_Listener listener;
    juce::dsp::Panner<float> panner;
};

// Width and pan as one 2x2 gain matrix gliding in dB.
class Width_Pan_Module
{
public:
    class Pan_Listener : public juce::AudioProcessorValueTreeState::Listener
    {
    public:
        explicit Pan_Listener (Width_Pan_Module& m) : module (m) {}
        void parameterChanged (const juce::String&, float value) override;

    private:
        Width_Pan_Module& module;
    };

    class Width_L_Listener : public juce::AudioProcessorValueTreeState::Listener
    {
    public:
        explicit Width_L_Listener (Width_Pan_Module& m) : module (m) {}
        void parameterChanged (const juce::String&, float value) override;

    private:
        Width_Pan_Module& module;
    };

    explicit Width_Pan_Module (Processor_Info& info);

    void prepare (int max_block, float coefficient);
    void process (juce::dsp::AudioBlock<float>& block) noexcept;
    // Recomputes the matrix targets from the width and pan gains.
    void update_matrix() noexcept;

    Processor_Info* info;
    Pan_Listener pan_listener;
    Width_L_Listener width_listener;
    // With pan_gains at 1 these defaults match the identity matrix below: LL and RR at 0 dB, the
    // cross terms at -100 dB, a gain of 0.00001.
    float width_gains[2] { 1.0f, 0.0f };
    float pan_gains[2] { 1.0f, 1.0f };
    float pan_compensation = 1.0f;
    // LL, RL, LR, RR
    float matrix_db[4] { 0.0f, -100.0f, -100.0f, 0.0f };
    float current_db[4] { 0.0f, -120.0f, -120.0f, 0.0f };
    float coefficient = 0.99933326f;
    std::vector<float> left_copy;
};

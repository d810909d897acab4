#pragma once

#include <array>

#include "dsp/DSP_Module.h"
#include "dsp/EQ_Parameters.h"
#include "dsp/FFT_Fifo.h"

// One six-band equaliser ("eqtop" for module 0, "eqbot" for module 1): input
// meters, the bands in order, auto-gain compensation, output gain, output
// meters and the analyser feed.
class EQ_Module : public DSP_Module
{
public:
    EQ_Module (int module_index, Processor_Info& info);

    // 7 the enable listener, 8 "output", 10 "auto_gain_enabled", any other
    // kind the listener of `band`.
    juce::AudioProcessorValueTreeState::Listener* getParameterListener (unsigned long, unsigned long band, unsigned long kind) override;
    void prepare_module (const juce::dsp::ProcessSpec& spec) override;
    void reset_module() override;
    void process_module (juce::dsp::AudioBlock<float>& block, juce::dsp::AudioBlock<float>& sidechain) override;
    void sampling_rate_changed_module (double rate) override;

    float input_peak[2] { -120.0f, -120.0f };
    float output_peak[2] { -120.0f, -120.0f };
    int module_index;
    Smoothed_Gain_Module auto_gain_glider;
    Smoothed_Gain_Module output_glider;
    std::array<EQ_Params_Listener<Normal_EQ_Type>, NUM_EQ_BANDS> band_listeners;
    float glide_coefficient = EQ_GLIDE_COEFFICIENT_44K;
    Bool_Listener auto_gain_listener;
    Float_Listener output_listener;

private:
    void publish_levels (float (&peak)[2], const juce::dsp::AudioBlock<float>& block, Stereo_Level* levels) noexcept;

    // The pseudo parameter that asks every band to redesign at the new rate.
    juce::String rate_id;
};

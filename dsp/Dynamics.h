#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <string>
#include <vector>

#include "dsp/Comp_Gate_Parameters.h"
#include "dsp/DSP_Module.h"
#include "dsp/EQ_Parameters.h"
#include "processor/Processor_Info.h"

template <typename T>
class Dynamics;

// Detector values that both dynamics kinds carry; the gate does not use the
// knee or the ratio's inverse.
struct Dynamics_Values
{
    float threshold_lin = 1.0f;
    float inv_threshold_lin = 1.0f;
    float inv_ratio = 1.0f;
    float knee_db = 24.0f;
    float half_knee_db = 12.0f;
};

// Downward compressor with a soft knee that narrows as the ratio grows.
struct Compressor_Type : Dynamics_Values
{
    static constexpr const char* meter_parameter_id = "comp gain reduction";
    static std::string sc_band_id (const char* word, int band) { return ID::Comp::sc_eq_param (word) (band); }

    // 24 dB of knee at ratio 1, 3 dB at ratio 20.
    static float knee_for_ratio (float ratio) noexcept
    {
        const float n = ratio > 0.0f ? std::log2 (ratio) / 4.321928f : 0.0f;
        return 24.0f - 21.0f * n;
    }

    class Ratio_Listener : public juce::AudioProcessorValueTreeState::Listener
    {
    public:
        explicit Ratio_Listener (Dynamics<Compressor_Type>& d) : dynamics (d) {}
        void parameterChanged (const juce::String&, float value) override;

    private:
        Dynamics<Compressor_Type>& dynamics;
    };
};

// Downward expander.
struct Gate_Type : Dynamics_Values
{
    static constexpr const char* meter_parameter_id = "gate gain reduction";
    static std::string sc_band_id (const char* word, int band) { return ID::Gate::sc_eq_param (word) (band); }
};

// What the detector reads, kept together with the listeners that write it.
template <typename T>
class Dynamics : public T
{
public:
    Dynamics (Processor_Info& info_, Comp_Gate_Parameters& parameters_,
              Stereo_Level& input, Stereo_Level& output, Stereo_Level& reduction) noexcept
        : info (&info_), input_level_db (&input), output_level_db (&output),
          gain_reduction_db (&reduction), parameters (&parameters_),
          attack_ms (parameters_.attack_ms), release_ms (parameters_.release_ms)
    {
        set_threshold (parameters_.threshold_db);
        set_ratio_values (parameters_.ratio);
        set_rate (44100.0);
    }

    // A one-pole coefficient reaching 63.2 % of a step in `ms`; instant below 1 us.
    static float time_coefficient (float ms, double minus_inv_rate) noexcept
    {
        return ms < 0.001f ? 0.0f : (float) std::exp (minus_inv_rate / ((double) ms / 1000.0));
    }

    // Callers hold the callback lock.
    void set_threshold (float db) noexcept
    {
        const float t = db > -200.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
        parameters->threshold_db = db;
        this->threshold_lin = t;
        // A zero threshold keeps the inverse finite: below it the gate law
        // then gives silence for silence instead of 0 x inf.
        this->inv_threshold_lin = t > 0.0f ? 1.0f / t : 0.0f;
    }

    void set_ratio_values (float ratio) noexcept
    {
        parameters->ratio = ratio;
        // A ratio of zero or below cannot come from the parameter; treat it as 1.
        this->inv_ratio = ratio > 0.0f ? 1.0f / ratio : 1.0f;
        this->knee_db = Compressor_Type::knee_for_ratio (ratio);
        this->half_knee_db = this->knee_db * 0.5f;
    }

    void set_rate (double new_rate) noexcept
    {
        rate = new_rate;
        minus_inv_rate = -1.0 / new_rate;
        attack_coefficient = time_coefficient (attack_ms, minus_inv_rate);
        release_coefficient = time_coefficient (release_ms, minus_inv_rate);
    }

    class Threshold_Listener : public juce::AudioProcessorValueTreeState::Listener
    {
    public:
        explicit Threshold_Listener (Dynamics& d) : dynamics (d) {}
        void parameterChanged (const juce::String&, float value) override
        {
            dynamics.info->mark_changed();
            const juce::ScopedLock sl (dynamics.info->callback_lock());
            dynamics.set_threshold (value);
        }

    private:
        Dynamics& dynamics;
    };

    // Attack and release alike: the panel's value and its normalised form,
    // then, under the callback lock, the time and its coefficient at the
    // working rate.
    class Time_Listener : public juce::AudioProcessorValueTreeState::Listener
    {
    public:
        Time_Listener (Dynamics& d, Relaxed<float> Comp_Gate_Parameters::*shown_ms_,
                       Relaxed<float> Comp_Gate_Parameters::*shown_nom_, float (*to_nom_) (float) noexcept,
                       float Dynamics::*ms_, float Dynamics::*coefficient_)
            : dynamics (d), shown_ms (shown_ms_), shown_nom (shown_nom_), to_nom (to_nom_),
              ms (ms_), coefficient (coefficient_)
        {
        }

        void parameterChanged (const juce::String&, float value) override
        {
            auto& d = dynamics;
            d.info->mark_changed();
            d.parameters->*shown_ms = value;
            d.parameters->*shown_nom = to_nom (value);
            const juce::ScopedLock sl (d.info->callback_lock());
            d.*ms = value;
            d.*coefficient = time_coefficient (value, d.minus_inv_rate);
        }

    private:
        Dynamics& dynamics;
        Relaxed<float> Comp_Gate_Parameters::*shown_ms;
        Relaxed<float> Comp_Gate_Parameters::*shown_nom;
        float (*to_nom) (float) noexcept;
        float Dynamics::*ms;
        float Dynamics::*coefficient;
    };

    class Attack_Listener final : public Time_Listener
    {
    public:
        explicit Attack_Listener (Dynamics& d)
            : Time_Listener (d, &Comp_Gate_Parameters::attack_ms, &Comp_Gate_Parameters::attack_nom,
                             &Comp_Gate_Parameters::attack_to_nom, &Dynamics::attack_ms, &Dynamics::attack_coefficient)
        {
        }
    };

    class Release_Listener final : public Time_Listener
    {
    public:
        explicit Release_Listener (Dynamics& d)
            : Time_Listener (d, &Comp_Gate_Parameters::release_ms, &Comp_Gate_Parameters::release_nom,
                             &Comp_Gate_Parameters::release_to_nom, &Dynamics::release_ms, &Dynamics::release_coefficient)
        {
        }
    };

    Processor_Info* info;
    Stereo_Level* input_level_db;
    Stereo_Level* output_level_db;
    Stereo_Level* gain_reduction_db;
    Comp_Gate_Parameters* parameters;

    double rate = 44100.0;
    double minus_inv_rate = -1.0 / 44100.0;
    float attack_ms;
    float release_ms;
    float attack_coefficient = 0.0f;
    float release_coefficient = 0.0f;
};

// The skeleton both dynamics modules share: side-chain build (link and
// external input), side-chain equaliser, the kind's detector, makeup, mix,
// final output, meters and the published gain reduction. `Module` supplies
// the detector and its own extra state.
template <typename T, typename Module>
class Dynamics_Module : public DSP_Module
{
public:
    Dynamics_Module (Processor_Info& info_, Comp_Gate_Parameters& parameters_, Bands<3>& sc_bands_,
                     Stereo_Level& input, Stereo_Level& output, Stereo_Level& reduction);

    void prepare_module (const juce::dsp::ProcessSpec& spec) override;
    void reset_module() override;
    void process_module (juce::dsp::AudioBlock<float>& block, juce::dsp::AudioBlock<float>& sidechain) override;
    void sampling_rate_changed_module (double rate) override;

    using SC_Listener = EQ_Params_Listener<SC_EQ_Type>;

    Dynamics<T> dynamics;
    Bands<3>& sc_bands;
    SC_EQ_Parameters* sc_parameters;

    std::vector<float> detector_state;
    float min_gain[2] { 1.0f, 1.0f };
    float glide_coefficient = EQ_GLIDE_COEFFICIENT_44K;
    SC_Listener sc_listeners[3];

    Smoothed_Gain_Module output_glider;
    Smoothed_Gain_Module final_output_glider;
    juce::AudioBuffer<float> dry_copy;
    juce::AudioBuffer<float> side_chain;
    float input_peak[2] { 0.0f, 0.0f };
    float output_peak[2] { 0.0f, 0.0f };

    typename Dynamics<T>::Attack_Listener attack_listener;
    typename Dynamics<T>::Release_Listener release_listener;
    typename Dynamics<T>::Threshold_Listener threshold_listener;
    Float_Listener mix_listener;
    Float_Listener output_listener;
    Float_Listener ext_sc_mix_listener;
    Float_Listener lr_link_listener;
    Float_Listener final_output_listener;

protected:
    // The listeners of every kind code except the ratio (2) and the
    // side-chain listen switch (11), which the modules own.
    juce::AudioProcessorValueTreeState::Listener* shared_listener (unsigned long band, unsigned long kind);

private:
    void process_chunk (juce::dsp::AudioBlock<float>& block, juce::dsp::AudioBlock<float>& sidechain, bool listen);
    void build_side_chain (juce::dsp::AudioBlock<float>& block, juce::dsp::AudioBlock<float>& sidechain, int n);
    void process_side_chain_bands (juce::dsp::AudioBlock<float>& block);
    void clear_side_chain_bands();
    void recompute_side_chain_bands();
    juce::AudioProcessorValueTreeState::Listener* side_chain_band_listener (unsigned long band);
    void publish_reduction() noexcept;
    void set_meter_parameter() noexcept;
    Module& self() noexcept { return static_cast<Module&> (*this); }

    // Found once: the audio thread never builds or looks up the ID.
    juce::AudioProcessorParameter* meter_parameter = nullptr;
    // The pseudo-parameter that asks a side-chain band to redesign at a new rate.
    const juce::String sc_rate_id { T::sc_band_id ("rate", 0) };
};

class Comp_Module final : public Dynamics_Module<Compressor_Type, Comp_Module>
{
public:
    explicit Comp_Module (Processor_Info& info);

    juce::AudioProcessorValueTreeState::Listener* getParameterListener (unsigned long, unsigned long band, unsigned long kind) override;

    // Turns the |side-chain| samples of both channels into gains, in place,
    // and lowers `smallest` to each channel's smallest gain.
    void detect (float* const x[2], int n, float smallest[2]) noexcept;
    void prepare_kind (int) {}
    void reset_kind() noexcept {}
    void rate_changed_kind() noexcept {}

    Compressor_Type::Ratio_Listener ratio_listener;
    Module_Enabled_Listener<Comp_Module> sc_listen_listener;
};

class Gate_Module final : public Dynamics_Module<Gate_Type, Gate_Module>
{
public:
    explicit Gate_Module (Processor_Info& info);

    juce::AudioProcessorValueTreeState::Listener* getParameterListener (unsigned long, unsigned long band, unsigned long kind) override;

    void detect (float* const x[2], int n, float smallest[2]) noexcept;
    void prepare_kind (int channels);
    void reset_kind() noexcept;
    void rate_changed_kind() noexcept;

    Float_Listener ratio_listener;
    Module_Enabled_Listener<Gate_Module> sc_listen_listener;

    std::vector<float> fast_state;  // first envelope, of the squared signal
    int detector_mode = 1;
    float fixed_rise_period = 0.0f;
    float fixed_fall_period = 50.0f;
    float fixed_rise_coefficient = 0.0f;
    float fixed_fall_coefficient = 0.0f;
};

#pragma once

#include <cstdint>

#include "dsp/Clip_Processor.h"
#include "dsp/DSP_Module.h"
#include "dsp/Tape_Processor.h"
#include "dsp/Tube_Processor.h"

// Source of the processors' dither seeds. Plain arithmetic (splitmix64), so
// it may run under the callback lock or on the audio thread; seedable so
// that tests are repeatable.
class Dither_Seed_Generator
{
public:
    explicit Dither_Seed_Generator (std::uint64_t seed) noexcept : state (seed) {}

    void seed (std::uint64_t s) noexcept { state = s; }

    // A 32-bit seed of at least 16386, so a generator never starts near zero.
    std::uint32_t next_seed() noexcept
    {
        for (;;)
        {
            state += 0x9e3779b97f4a7c15ull;
            std::uint64_t z = state;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            z ^= z >> 31;
            const auto v = static_cast<std::uint32_t> (z >> 32);
            if (v >= 16386u)
                return v;
        }
    }

    // A different seed for every module built in this process.
    static std::uint64_t fresh_seed() noexcept;

private:
    std::uint64_t state;
};

// The last stage of the chain: drives the signal into the "Clip", "Tape" or
// "Tube" processor, brings the level back, blends with the dry input and
// publishes the drive level for the editor's threshold display.
class Distortion_Module : public DSP_Module
{
public:
    // Level trims around each processor (type 0 Clip, 1 Tape, 2 Tube).
    static constexpr float CLIP_INPUT_TRIM = 0.39810699224472046f;  // -8 dB
    static constexpr float CLIP_OUTPUT_TRIM = 1.7782800197601318f;  // +5 dB
    static constexpr float TAPE_INPUT_TRIM = 0.7413100004196167f;   // -2.6 dB
    static constexpr float TAPE_OUTPUT_TRIM = 1.3335200548171997f;  // +2.5 dB
    static constexpr float TUBE_INPUT_TRIM = 0.28183799982070923f;  // -11 dB
    static constexpr float TUBE_OUTPUT_TRIM = 1.5488200187683105f;  // +3.8 dB
    // The meter decays to exactly 0 below -100 dB instead of into denormals.
    static constexpr float METER_FLOOR = 1.0e-5f;
    static constexpr float METER_DECAY = 0.99992f;

    class Distortion_Threshold_Listener : public juce::AudioProcessorValueTreeState::Listener
    {
    public:
        explicit Distortion_Threshold_Listener (Distortion_Module* m) : module (m) {}
        void parameterChanged (const juce::String&, float value) override;

    private:
        Distortion_Module* module;
    };

    class Distortion_Type_Listener : public juce::AudioProcessorValueTreeState::Listener
    {
    public:
        explicit Distortion_Type_Listener (Distortion_Module* m) : module (m) {}
        void parameterChanged (const juce::String&, float value) override;

    private:
        Distortion_Module* module;
    };

    class Distortion_Output_Listener : public juce::AudioProcessorValueTreeState::Listener
    {
    public:
        explicit Distortion_Output_Listener (Distortion_Module* m) : module (m) {}
        void parameterChanged (const juce::String&, float value) override;

    private:
        Distortion_Module* module;
    };

    class Distortion_Mix_Listener : public juce::AudioProcessorValueTreeState::Listener
    {
    public:
        explicit Distortion_Mix_Listener (Distortion_Module* m) : module (m) {}
        void parameterChanged (const juce::String&, float value) override;

    private:
        Distortion_Module* module;
    };

    explicit Distortion_Module (Processor_Info& info, std::uint64_t dither_seed = Dither_Seed_Generator::fresh_seed());

    // The processor attaches the listeners below itself.
    juce::AudioProcessorValueTreeState::Listener* getParameterListener (unsigned long, unsigned long, unsigned long) override { return nullptr; }
    void prepare_module (const juce::dsp::ProcessSpec& spec) override;
    void reset_module() override;
    void process_module (juce::dsp::AudioBlock<float>& block, juce::dsp::AudioBlock<float>& sidechain) override;
    void sampling_rate_changed_module (double rate) override;

    // Restarts the seed sequence; the next reset draws from it.
    void set_dither_seed (std::uint64_t seed) noexcept { seeds.seed (seed); }

    // Listeners the processor attaches: "distortion enabled" goes to
    // `enabled_listener()`, the other four to the members below.
    juce::AudioProcessorValueTreeState::Listener* enabled_listener() noexcept { return &enable.listener; }
    Distortion_Threshold_Listener threshold_listener { this };
    Distortion_Type_Listener type_listener { this };
    Distortion_Output_Listener output_listener { this };
    Distortion_Mix_Listener mix_listener { this };

    Tape_Processor to_tape;
    Tube_Processor tube;
    Clip_Processor channel;
    Smoothed_Gain_Module pre_gain_glider;
    Smoothed_Gain_Module post_gain_glider;
    juce::AudioBuffer<float> dry_copy;
    float level = 0.0f;

private:
    void set_rate (double rate);
    void reset_processors();
    void process_chunk (juce::dsp::AudioBlock<float>& block);
    void update_meter (const juce::dsp::AudioBlock<float>& block) noexcept;

    Dither_Seed_Generator seeds;

    // The listeners point back at this object.
    JUCE_DECLARE_NON_COPYABLE (Distortion_Module)
};

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <array>
#include <atomic>
#include <memory>

#include "dsp/DSP_Module.h"
#include "dsp/Distortion_Module.h"
#include "dsp/Global_Modules.h"
#include "dsp/Latency_Delay.h"
#include "processor/Audio_Activity.h"
#include "processor/Communication_Module.h"
#include "processor/Processor_Info.h"
#include "wrapper/Presonus_Host_Context.h"

class Layout_Handoff;

class SolvaneAudioProcessor : public juce::AudioProcessor,
                              public juce::VST3ClientExtensions
{
public:
    using PresonusHostContextModifier = ::PresonusHostContextModifier;

    SolvaneAudioProcessor();
    ~SolvaneAudioProcessor() override;

    const juce::String getName() const override { return "Sol Vane"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    // The host's own bypass: the input passes through, delayed by the
    // latency still reported, so the track keeps in time with the others;
    // the change of path is a fade, as with "bypass".
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // Hosts and validators refuse a program list whose program has no name.
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void updateTrackProperties (const TrackProperties& properties) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Hosts whose track information the editor shows: Ableton Live, Reaper and Studio One.
    static bool host_supports_track_info (juce::PluginHostType::HostType type, const juce::String& host_path);

    // Runs the four re-orderable modules and the distortion stage once over
    // the blocks, at whatever rate they come in.
    void process_block_need_to_be_upsampled (juce::dsp::AudioBlock<float>& block, juce::dsp::AudioBlock<float>& sidechain);

    // Track information from the host; replaces all five track fields.
    void update_track_properties (const Track_Properties& properties);

    class Oversampling_Lisener : public juce::AudioProcessorValueTreeState::Listener
    {
    public:
        explicit Oversampling_Lisener (SolvaneAudioProcessor* p) : processor (p) {}
        void parameterChanged (const juce::String& id, float value) override;

    private:
        SolvaneAudioProcessor* processor;
    };

    juce::AudioProcessorValueTreeState parameter_state;
    Processor_Info processor_info;
    juce::dsp::Oversampling<float> oversampler;
    juce::dsp::Oversampling<float> sidechain_oversampler;
    std::array<std::unique_ptr<DSP_Module>, 4> modules;
    Distortion_Module distortion_module;
    Compensated_Input_Gain_Module input_gain_module;
    Smoothed_Gain_Module master_out_gain;
    Float_Listener master_out_listener;
    LR_Balance_Module lr_balance_module;
    Width_Pan_Module width_pan_module;
    Smoothing_Enable_Module<SolvaneAudioProcessor> chain_enable;
    Oversampling_Lisener oversampling_listener;

    // Counts parameter changes for the editor (no lock, no allocation).
    struct Generation_Listener : juce::AudioProcessorValueTreeState::Listener
    {
        explicit Generation_Listener (Processor_Info& i) : info (i) {}
        void parameterChanged (const juce::String&, float) override { info.parameter_generation.fetch_add (1, std::memory_order_relaxed); }
        Processor_Info& info;
    };
    Generation_Listener generation_listener { processor_info };
    float input_peak[2] { 0.0f, 0.0f };
    float output_peak[2] { 0.0f, 0.0f };
    float sidechain_peak[2] { 0.0f, 0.0f };
    juce::SharedResourcePointer<Communication_Module> communication_module;
    juce::AudioBuffer<float> work_buffer;
    juce::AudioBuffer<float> sidechain_buffer;

    // Keeps the dry path in time with the oversampled chain.
    Latency_Delay dry_delay;
    // Keeps the host-bypassed signal at the reported latency; fed with every
    // block, so that it never holds audio older than that.
    Latency_Delay bypass_delay;
    // The host bypass's fade: 0 processed, 1 bypassed.
    float host_bypass_fade = 0.0f;

    int get_max_block_size() const noexcept { return max_block_size; }

    // Whether the host still sends audio; the editors read it.
    Audio_Activity audio_activity;

    // VST3 controller additions (PreSonus host context and gain reduction).
    int32_t queryIEditController (const Steinberg::TUID iid, void** obj) override;
    void setIComponentHandler (Steinberg::FUnknown* handler) override;
    void setIHostApplication (Steinberg::FUnknown* context) override;

    // The host-context object the editor uses; null while no controller is
    // connected (cleared when it terminates).
    PresonusHostContextModifier* get_presonus_host_context_modifier() const noexcept { return presonusHostContextModifier.load(); }
    void set_presonus_host_context_modifier (PresonusHostContextModifier* m) noexcept { presonusHostContextModifier.store (m); }

    std::atomic<PresonusHostContextModifier*> presonusHostContextModifier { nullptr };
    // After the parameter state and the record it reads.
    Presonus_Host_Context presonus_host_context { *this };

private:
    // After a restore, every parameter reads the normalised value saved with
    // its setting, or (a state without one) the normalised value of the
    // setting, on/off and stepped ones included: a value between steps from
    // before the restore does not outlive it. Hosts are told on the
    // restoring thread, as the parameter state tells them of
    // the settings it restores: a VST3 wrapper marks its restore with a flag
    // that thread alone writes, and a later call from elsewhere would both
    // race with it and reach the host as a user's edit.
    void settle_restored_values();

    static BusesProperties make_buses();
    void process_chunk (juce::AudioBuffer<float>& buffer, int start, int n,
                        int num_in, int num_out, int sidechain_first, int num_sidechain);
    // One chunk on whichever path the host chose, fading between the two.
    void process_host_chunk (juce::AudioBuffer<float>& buffer, int start, int n, int num_in, int num_out,
                             int sidechain_first, int num_sidechain, bool host_bypassed);
    void attach_listeners();
    int oversampler_latency() const;

    bool sidechain_in_use() const noexcept;

    int max_block_size = 0;
    bool sidechain_oversampling = false;

    // Tells the host of a new latency. Through JUCE's VST3 wrapper
    // setLatencySamples locks and posts a message, which automation on the
    // audio thread must not do: off the message thread the report is left to
    // a timer there.
    void report_latency (int samples);
    // Never on the audio thread.
    void set_latency_now();
    juce::CriticalSection latency_lock;
    struct Latency_Reporter : juce::Timer
    {
        explicit Latency_Reporter (SolvaneAudioProcessor& p) : processor (p) {}
        void timerCallback() override;
        SolvaneAudioProcessor& processor;
    };
    std::atomic<int> wanted_latency { 0 };
    std::atomic<bool> latency_pending { false };
    // The message thread as the timer last saw it: JUCE's own question locks.
    std::atomic<juce::Thread::ThreadID> message_thread { nullptr };

    // Set by processBlockBypassed for the processBlock call it makes.
    bool host_bypass_call = false;
    // The chain rested while the host bypass had settled: it starts clean.
    bool chain_resting = false;
    float host_bypass_coefficient = 0.99933326f;
    int host_bypass_hold = 0;
    // The delayed dry input of one chunk.
    juce::AudioBuffer<float> bypass_buffer;

    // Takes a restore's module order, selected bands, strip place and editor
    // layout to the message thread, where editors read them.
    static std::shared_ptr<Layout_Handoff> make_layout_handoff (SolvaneAudioProcessor& p);
    std::shared_ptr<Layout_Handoff> layout_handoff = make_layout_handoff (*this);

    // Last, so that it stops before anything it reaches goes.
    Latency_Reporter latency_reporter { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SolvaneAudioProcessor)
};

// The audio thread through JUCE's VST3 wrapper in the built bundle, and the
// host's bypass in process: automation of "oversampling enabled" arriving in
// a process call takes no lock and no memory beyond what any switch takes,
// and the host still hears of the new latency; toggling the host's bypass
// takes neither either.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/PluginProcessor.h"
#include "tests/realtime/audio_thread_probe.h"
#include "tests/support/plugin_test_support.h"

using namespace audio_probe;

namespace
{
using namespace host_test;

struct Counts
{
    long allocations = 0, frees = 0, locks = 0;
};

// One process call as a DAW's audio thread makes it: every buffer and queue
// is the host's own, made beforehand, so that what is counted is the plug-in's.
class Direct_Process
{
public:
    Direct_Process (Loaded_Plugin& p, int block_size)
        : plugin (p), block (block_size), memory ((size_t) (6 * block_size), 0.0f)
    {
        for (int c = 0; c < 2; ++c)
        {
            main_in[c] = memory.data() + (size_t) (c * block);
            side_in[c] = memory.data() + (size_t) ((2 + c) * block);
            out[c] = memory.data() + (size_t) ((4 + c) * block);
        }
        inputs[0].numChannels = 2;
        inputs[0].channelBuffers32 = main_in;
        inputs[1].numChannels = 2;
        inputs[1].channelBuffers32 = side_in;
        outputs[0].numChannels = 2;
        outputs[0].channelBuffers32 = out;
        context.sampleRate = p.sample_rate();
        context.tempo = 120.0;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = block;
        data.numInputs = 2;
        data.numOutputs = 1;
        data.inputs = inputs;
        data.outputs = outputs;
        data.inputParameterChanges = in_changes.get();
        data.outputParameterChanges = out_changes.get();
        data.inputEvents = events.get();
        data.outputEvents = events.get();
        data.processContext = &context;
    }

    // Runs one block with the given changes (made here, before the call) and
    // returns what the call itself counted.
    Counts run (std::initializer_list<std::pair<Vst::ParamID, double>> changes = {})
    {
        in_changes->clear();
        for (const auto& [id, value] : changes)
            in_changes->add (id, 0, value);
        out_changes->clear();
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < block; ++i)
                main_in[c % 2][i] = (c < 2 ? 0.5f : 0.25f) * (float) std::sin (0.05 * (double) (position + i) + c);
        position += block;

        const Counts before { audio_allocations.load(), audio_frees.load(), audio_foreign_locks.load() };
        tresult result;
        {
            const Audio_Thread_Scope scope;
            result = plugin.processor()->process (data);
        }
        EXPECT_EQ (result, Steinberg::kResultOk);
        return { audio_allocations.load() - before.allocations, audio_frees.load() - before.frees,
                 audio_foreign_locks.load() - before.locks };
    }

private:
    Loaded_Plugin& plugin;
    int block;
    int64_t position = 0;
    std::vector<float> memory;
    float* main_in[2] {};
    float* side_in[2] {};
    float* out[2] {};
    Vst::AudioBusBuffers inputs[2] {};
    Vst::AudioBusBuffers outputs[1] {};
    Steinberg::IPtr<Parameter_Changes> in_changes = owned (new Parameter_Changes());
    Steinberg::IPtr<Parameter_Changes> out_changes = owned (new Parameter_Changes());
    Steinberg::IPtr<Event_List> events = owned (new Event_List());
    Vst::ProcessContext context {};
    Vst::ProcessData data {};
};

Vst::ParamID host_bypass_id (const Loaded_Plugin& plugin)
{
    for (const auto& p : plugin.parameters())
        if ((p.flags & Vst::ParameterInfo::kIsBypass) != 0)
            return p.id;
    ADD_FAILURE() << "no host bypass parameter";
    return 0;
}

std::unique_ptr<Loaded_Plugin> prepared_plugin (int block)
{
    auto plugin = make_plugin();
    if (plugin == nullptr)
        return nullptr;
    EXPECT_EQ (plugin->activate_bus (Vst::kInput, 1, true), Steinberg::kResultOk);
    std::string error;
    if (! plugin->prepare (48000.0, block, &error))
    {
        ADD_FAILURE() << error;
        return nullptr;
    }
    return plugin;
}

// JUCE's wrapper takes the processor's callback lock around every block, and
// it is the only lock of a block without changes: from then on it is allowed.
void allow_the_callback_lock (Direct_Process& host)
{
    allowed_audio_mutex = nullptr;
    const auto quiet = host.run();
    ASSERT_EQ (quiet.locks, 1);
    allowed_audio_mutex = last_foreign_mutex.load();
}

std::string counted (const Counts& c)
{
    return std::to_string (c.allocations) + " allocations, " + std::to_string (c.frees) + " frees, "
         + std::to_string (c.locks) + " locks";
}
} // namespace

// Every parameter change in a process call goes through JUCE's parameter
// listeners, which lock; "oversampling enabled" must add nothing to that.
TEST (RealtimeVst3, OversamplingAutomationInProcessTakesNoLockOrMemoryOfItsOwn)
{
    constexpr int block = 256;
    auto plugin = prepared_plugin (block);
    ASSERT_NE (plugin, nullptr);
    Direct_Process host (*plugin, block);
    const auto oversampling = param (*plugin, "oversampling enabled").id;
    const auto a_switch = param (*plugin, "distortion enabled").id;

    for (int i = 0; i < 8; ++i)
        host.run();
    // The switch both ways once, so that anything made on first use is made.
    host.run ({ { a_switch, 1.0 } });
    host.run ({ { a_switch, 0.0 } });

    allow_the_callback_lock (host);
    // JUCE 7.0.5's wrapper copies each bus's channel map in every call, so a
    // block without changes allocates and frees as often as it has buses.
    const auto quiet = host.run();
    EXPECT_EQ (quiet.locks, 0) << counted (quiet);
    EXPECT_EQ (quiet.allocations, quiet.frees);
    const auto switched = host.run ({ { a_switch, 1.0 } });
    EXPECT_EQ (switched.allocations, quiet.allocations) << counted (switched);
    EXPECT_EQ (switched.frees, quiet.frees) << counted (switched);

    juce::dsp::Oversampling<float> reference (2, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, false, true);
    reference.initProcessing ((size_t) block);
    const auto expected = (uint32) reference.getLatencyInSamples();
    ASSERT_GT (expected, 0u);

    for (const bool on : { true, false })
    {
        SCOPED_TRACE (on ? "switched on" : "switched off");
        plugin->handler().clear();
        const auto change = host.run ({ { oversampling, on ? 1.0 : 0.0 } });
        EXPECT_EQ (change.allocations, quiet.allocations) << counted (change);
        EXPECT_EQ (change.frees, quiet.frees) << counted (change);
        EXPECT_LE (change.locks, switched.locks) << counted (change) << "; a switch takes " << counted (switched);
        for (int i = 0; i < 4; ++i)
        {
            const auto after = host.run();
            EXPECT_EQ (after.allocations, quiet.allocations) << counted (after);
            EXPECT_EQ (after.locks, 0) << counted (after);
        }
        // The host hears of it from the message thread.
        EXPECT_TRUE (plugin->handler().wait_for_restart (Vst::kLatencyChanged, std::chrono::milliseconds (timeout_ms)));
        EXPECT_EQ (plugin->latency(), on ? expected : 0u);
    }
    allowed_audio_mutex = nullptr;
}

TEST (RealtimeVst3, TogglingTheHostBypassTakesNoLockOrMemoryOfItsOwn)
{
    constexpr int block = 128;
    auto plugin = prepared_plugin (block);
    ASSERT_NE (plugin, nullptr);
    Direct_Process host (*plugin, block);
    const auto bypass = host_bypass_id (*plugin);
    const auto a_switch = param (*plugin, "distortion enabled").id;
    const auto oversampling = param (*plugin, "oversampling enabled").id;

    for (int i = 0; i < 8; ++i)
        host.run();
    host.run ({ { a_switch, 1.0 } });
    host.run ({ { a_switch, 0.0 } });
    host.run ({ { bypass, 1.0 } });
    host.run ({ { bypass, 0.0 } });
    allow_the_callback_lock (host);
    const auto quiet = host.run();
    const auto switched = host.run ({ { a_switch, 1.0 } });

    for (const bool os : { false, true })
    {
        SCOPED_TRACE (os ? "4x" : "base rate");
        host.run ({ { oversampling, os ? 1.0 : 0.0 } });
        // Every block, then settled in each path long enough for the chain to
        // rest and start again.
        for (int i = 0; i < 40; ++i)
        {
            const auto c = host.run ({ { bypass, i % 2 == 0 ? 1.0 : 0.0 } });
            EXPECT_EQ (c.allocations, quiet.allocations) << i << ": " << counted (c);
            EXPECT_EQ (c.frees, quiet.frees) << i << ": " << counted (c);
            EXPECT_LE (c.locks, switched.locks) << i << ": " << counted (c);
        }
        for (const double value : { 1.0, 0.0 })
        {
            const auto c = host.run ({ { bypass, value } });
            EXPECT_EQ (c.allocations, quiet.allocations) << counted (c);
            EXPECT_EQ (c.frees, quiet.frees) << counted (c);
            EXPECT_LE (c.locks, switched.locks) << counted (c);
            for (int i = 0; i < 150; ++i)
            {
                const auto settled = host.run();
                ASSERT_EQ (settled.allocations, quiet.allocations) << i << ": " << counted (settled);
                ASSERT_EQ (settled.frees, quiet.frees) << i << ": " << counted (settled);
                ASSERT_EQ (settled.locks, 0) << i << ": " << counted (settled);
            }
        }
    }
    allowed_audio_mutex = nullptr;
}

// In process, with only the callback lock allowed: the bypassed road, the
// fade and the chain's rest and clean start.
TEST (Realtime, HostBypassToggledAtAnyRateTakesNoLockAndNoMemory)
{
    SolvaneAudioProcessor p;
    constexpr int max_block = 256;
    p.prepareToPlay (48000.0, max_block);
    allowed_audio_mutex = reinterpret_cast<pthread_mutex_t*> (const_cast<juce::CriticalSection*> (&p.getCallbackLock()));
    juce::AudioBuffer<float> buffer (4, max_block);
    juce::MidiBuffer midi;
    juce::Random random (3);
    auto run = [&] (int n, bool bypassed) {
        buffer.setSize (4, n, false, false, true);
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
        const Audio_Thread_Scope scope;
        const juce::ScopedLock sl (p.getCallbackLock());
        if (bypassed)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);
    };
    for (int i = 0; i < 4; ++i)
        run (max_block, false);

    for (const bool os : { false, true })
    {
        auto* param = p.parameter_state.getParameter ("oversampling enabled");
        param->setValueNotifyingHost (os ? 1.0f : 0.0f);
        audio_allocations = 0;
        audio_frees = 0;
        audio_foreign_locks = 0;
        const int sizes[] { 1, 7, 64, 333, 256, 1024 };
        for (int round = 0; round < 60; ++round)
            run (sizes[round % 6], (round / 3) % 2 == 0);
        for (const bool bypassed : { true, false })
            for (int i = 0; i < 100; ++i)
                run (max_block, bypassed);
        EXPECT_EQ (audio_allocations.load(), 0) << (os ? "4x" : "base rate");
        EXPECT_EQ (audio_frees.load(), 0);
        EXPECT_EQ (audio_foreign_locks.load(), 0);
    }
    allowed_audio_mutex = nullptr;
}

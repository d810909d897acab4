// The gain reduction the host reads through IGainReductionInfo, against the
// meters the compressor and gate publish, and which controller interfaces the
// processor adds.
#include "tests/support/test_helpers.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/smartpointer.h>
#include <juce_audio_processors/format_types/pslextensions/ipslcontextinfo.h>
#include <juce_audio_processors/format_types/pslextensions/ipslgainreduction.h>

#include "wrapper/Host_Context_Interface.h"

namespace
{
Steinberg::IPtr<Presonus::IGainReductionInfo> gain_reduction_info (SolvaneAudioProcessor& p)
{
    void* obj = nullptr;
    if (p.queryIEditController (Presonus::IGainReductionInfo::iid, &obj) != Steinberg::kResultOk)
        return {};
    return Steinberg::IPtr<Presonus::IGainReductionInfo> (static_cast<Presonus::IGainReductionInfo*> (obj), false);
}

TEST (PresonusHostContext, AddsOnlyTheExtensionInterfaces)
{
    SolvaneAudioProcessor p;
    const struct
    {
        const char* name;
        const Steinberg::TUID& iid;
        bool answered;
    } rows[] = {
        { "IContextInfoHandler", Presonus::IContextInfoHandler::iid, true },
        { "IContextInfoHandler2", Presonus::IContextInfoHandler2::iid, true },
        { "IGainReductionInfo", Presonus::IGainReductionInfo::iid, true },
        { "private", Solvane::IHost_Context::iid, true },
        // JUCE answers FUnknown itself; answering it too would shadow JUCE's.
        { "FUnknown", Steinberg::FUnknown::iid, false },
        { "provider, the host's side", Presonus::IContextInfoProvider::iid, false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        void* obj = reinterpret_cast<void*> (1);
        const auto result = p.queryIEditController (row.iid, &obj);
        EXPECT_EQ (result == Steinberg::kResultOk, row.answered);
        EXPECT_EQ (obj != nullptr, row.answered);
        if (obj != nullptr)
            static_cast<Steinberg::FUnknown*> (obj)->release();
    }
}

// The editor's way to the host lives from the controller's connection to its
// termination, and dies with the processor in any case.
TEST (PresonusHostContext, ModifierLivesFromConnectionToTermination)
{
    Steinberg::IPtr<Solvane::IHost_Context> hooks;
    {
        SolvaneAudioProcessor p;
        EXPECT_EQ (host_context_modifier (p.processor_info), nullptr);

        void* obj = nullptr;
        ASSERT_EQ (p.queryIEditController (Solvane::IHost_Context::iid, &obj), Steinberg::kResultOk);
        hooks = Steinberg::IPtr<Solvane::IHost_Context> (static_cast<Solvane::IHost_Context*> (obj), false);

        // What JUCE does when it connects a controller (no handler yet).
        p.setIComponentHandler (nullptr);
        EXPECT_EQ (host_context_modifier (p.processor_info), &p.presonus_host_context);
        // Without a host context the editor's calls do nothing.
        int value = 4;
        EXPECT_FALSE (host_context_modifier (p.processor_info)->getContextInfoValue (value, "mute"));
        EXPECT_FALSE (host_context_modifier (p.processor_info)->setContextInfoValue ("solo", 1));
        EXPECT_EQ (value, 4);

        hooks->controller_terminating();
        EXPECT_EQ (host_context_modifier (p.processor_info), nullptr);
        // A handler arriving after termination does not revive it.
        hooks->set_component_handler (nullptr);
        EXPECT_EQ (host_context_modifier (p.processor_info), nullptr);

        p.setIComponentHandler (nullptr);
        EXPECT_NE (host_context_modifier (p.processor_info), nullptr);
    }
    // Held past the processor: every call is harmless.
    hooks->controller_terminating();
    EXPECT_EQ (hooks->editor_notify(), Steinberg::kResultFalse);
}

// The meters hold the last block's reduction per channel; the report adds
// the compressor's and the gate's strongest channel, but only of modules that
// are running, and nothing while the chain is off.
TEST (PresonusHostContext, GainReductionFollowsTheRunningModules)
{
    struct Row
    {
        const char* name;
        bool chain_on, comp_on, comp_listen, gate_on;
        float comp_l, comp_r, gate_l, gate_r;
        double expected;
    };
    const Row rows[] = {
        { "at rest", true, true, false, false, 0.0f, 0.0f, 0.0f, 0.0f, 0.0 },
        { "compressor, stronger channel", true, true, false, false, -3.0f, -7.5f, 0.0f, 0.0f, -7.5 },
        { "both add up", true, true, false, true, -6.0f, -4.0f, -2.0f, -3.0f, -9.0 },
        { "gate off keeps stale meter out", true, true, false, false, -6.0f, -6.0f, -20.0f, -20.0f, -6.0 },
        { "compressor off", true, false, false, true, -6.0f, -6.0f, -2.5f, -1.0f, -2.5 },
        { "compressor listening", true, true, true, false, -6.0f, -6.0f, 0.0f, 0.0f, 0.0 },
        { "chain off", false, true, false, true, -6.0f, -6.0f, -3.0f, -3.0f, 0.0 },
        { "floor", true, true, false, true, -100.0f, -100.0f, -100.0f, -100.0f, -100.0 },
        { "no positive reduction", true, true, false, true, 2.0f, 1.0f, 0.5f, 0.5f, 0.0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto p = test::make_processor();
        auto report = gain_reduction_info (*p);
        ASSERT_NE (report, nullptr);

        test::set_param (*p, "bypass", row.chain_on ? 1.0f : 0.0f);
        test::set_param (*p, "compenabled", row.comp_on ? 1.0f : 0.0f);
        test::set_param (*p, "compsc_eq_listen_enabled", row.comp_listen ? 1.0f : 0.0f);
        test::set_param (*p, "gateenabled", row.gate_on ? 1.0f : 0.0f);
        // After the switches: switching a module on clears its meters.
        p->processor_info.comp_gain_reduction_db.set (row.comp_l, row.comp_r);
        p->processor_info.gate_gain_reduction_db.set (row.gate_l, row.gate_r);

        EXPECT_DOUBLE_EQ (report->getGainReductionValueInDb(), row.expected);
    }
}

// A fresh instance, and one whose meter parameters come from a saved state,
// report nothing before they have processed audio.
TEST (PresonusHostContext, NoPhantomReductionBeforeProcessing)
{
    SolvaneAudioProcessor source;
    for (const char* id : { "comp gain reduction", "gate gain reduction" })
        source.parameter_state.getParameter (id)->setValueNotifyingHost (0.25f);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    SolvaneAudioProcessor fresh, restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (gain_reduction_info (fresh)->getGainReductionValueInDb(), 0.0);
    EXPECT_EQ (gain_reduction_info (restored)->getGainReductionValueInDb(), 0.0);
}

// The report may be held past the processor.
TEST (PresonusHostContext, ReportOutlivingTheProcessorAnswersZero)
{
    Steinberg::IPtr<Presonus::IGainReductionInfo> report;
    {
        auto p = test::make_processor();
        report = gain_reduction_info (*p);
        ASSERT_NE (report, nullptr);
        test::set_param (*p, "compenabled", 1.0f);
        p->processor_info.comp_gain_reduction_db.set (-5.0f, -5.0f);
        EXPECT_DOUBLE_EQ (report->getGainReductionValueInDb(), -5.0);
    }
    EXPECT_EQ (report->getGainReductionValueInDb(), 0.0);
}

} // namespace

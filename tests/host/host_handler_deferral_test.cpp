// What the plug-in calls on the host's component handler while the host is
// inside one of its calls into the controller. Hosts lock around their state
// loads (Ardour 7 holds a lock across load_state that its restartComponent
// waits for), so nothing may come back from inside setComponentState,
// setState or setParamNormalized: JUCE's restart has to reach the host once,
// after the call returned, from the host's run loop. And the controller's
// clean-up on terminate, whichever of its interfaces the host terminates it
// through.
#include "tests/support/host_test_support.h"

#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <juce_audio_processors/format_types/pslextensions/ipslgainreduction.h>

#include <thread>

namespace host_test
{
namespace
{
using namespace std::chrono_literals;
using Steinberg::kResultOk;

::testing::AssertionResult have_display()
{
    const char* display = std::getenv ("DISPLAY");
    if (display != nullptr && *display != 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no X display: run the tests through ctest or cmake/with_display.sh";
}

template <typename I>
Steinberg::IPtr<I> controller_interface (const Loaded_Plugin& plugin)
{
    if (plugin.controller() == nullptr)
        return {};
    return Steinberg::FUnknownPtr<I> (plugin.controller());
}

// Where the host's UI loop is, and so where the plug-in's deferred calls
// should arrive.
enum class Setting
{
    juce_thread,   // no view, no run loop offered: JUCE's own message thread
    run_loop,      // the handler offers the host's run loop, as Ardour's does
    editor_open,   // a view is open: JUCE's message thread is the host's UI thread
};

const char* name_of (Setting s)
{
    switch (s)
    {
        case Setting::juce_thread: return "no view, no run loop from the host";
        case Setting::run_loop:    return "the handler offers the host's run loop";
        case Setting::editor_open: return "an editor is open";
    }
    return "?";
}

// The host call under test, made on the test thread (the host's UI thread)
// inside a Host_Call mark.
enum class Call { set_component_state, set_param_normalized, set_state, component_set_state };

const char* name_of (Call c)
{
    switch (c)
    {
        case Call::set_component_state:  return "setComponentState";
        case Call::set_param_normalized: return "setParamNormalized (oversampling on)";
        case Call::set_state:            return "setState";
        case Call::component_set_state:  return "the component's setState (oversampling on)";
    }
    return "?";
}

struct Session
{
    std::unique_ptr<Loaded_Plugin> plugin;
    std::unique_ptr<Plug_View_Host> view;
    Setting setting = Setting::juce_thread;

    Component_Handler& handler() const { return plugin->handler(); }

    // Gives everything already posted to the plug-in's message thread, or
    // registered with the host's loop, its turn.
    void let_loop_run() const
    {
        if (view != nullptr)
            view->pump (50ms);
        else if (setting == Setting::run_loop)
            Ui_Run_Loop::instance().pump (50ms);
        else
        {
            // A call that runs on JUCE's message thread after what is queued there.
            Solvane::Track_Snapshot track {};
            controller_interface<Solvane::IHost_Context> (*plugin)->get_track (track);
        }
    }

    // A latency change made off the message thread reaches JUCE from a timer
    // there: waits until the component reports what it should.
    bool settle_latency (bool oversampled) const
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline)
        {
            let_loop_run();
            if ((plugin->latency() > 0) == oversampled)
            {
                let_loop_run();
                return true;
            }
            std::this_thread::sleep_for (5ms);
        }
        return false;
    }

    bool wait_for_restart (int32 flags) const
    {
        const auto seen = [&] { return (handler().restart_flags() & flags) == flags; };
        if (view != nullptr)
            return view->pump_until (seen, 5s);
        if (setting == Setting::run_loop)
            return Ui_Run_Loop::instance().pump_until (seen, 5s);
        return handler().wait_for_restart (flags, 5s);
    }
};

Session make_session (Setting setting)
{
    Session s;
    s.setting = setting;
    s.plugin = make_plugin();
    if (s.plugin == nullptr)
        return s;
    if (setting == Setting::run_loop)
    {
        // The plug-in asks for the run loop when it gets the handler.
        auto* controller = s.plugin->controller();
        controller->setComponentHandler (nullptr);
        s.handler().offer_run_loop (true);
        controller->setComponentHandler (&s.handler());
    }
    if (setting == Setting::editor_open)
    {
        s.view = std::make_unique<Plug_View_Host> (*s.plugin);
        std::string error;
        if (! s.view->open (&error))
        {
            ADD_FAILURE() << "cannot open the editor: " << error;
            s.view.reset();
        }
        else
            s.view->pump (200ms);
    }
    return s;
}

std::vector<Handler_Event> restarts (const Component_Handler& handler)
{
    std::vector<Handler_Event> found;
    for (const auto& e : handler.events())
        if (e.kind == Handler_Event::Kind::restart)
            found.push_back (e);
    return found;
}

} // namespace

// The calls of a host loading a preset (the component's setState, then the
// controller's setComponentState with the same bytes, as Ardour's load_state
// does; the controller's own value had been moved by the host before) and of
// a host setting a value that changes the latency.
TEST (HostHandlerDeferral, NothingComesBackFromInsideTheHostsCallsAndTheRestartComesOnceAfter)
{
    ASSERT_TRUE (have_display());
    for (const auto setting : { Setting::juce_thread, Setting::run_loop, Setting::editor_open })
    {
        for (const auto call : { Call::set_component_state, Call::set_param_normalized, Call::set_state, Call::component_set_state })
        {
            SCOPED_TRACE (std::string (name_of (setting)) + ", " + name_of (call));
            auto s = make_session (setting);
            ASSERT_NE (s.plugin, nullptr);
            if (setting == Setting::editor_open)
            {
                ASSERT_NE (s.view, nullptr);
            }
            auto& plugin = *s.plugin;
            auto* controller = plugin.controller();
            const auto threshold = param (plugin, "compthreshold");
            const auto oversampling = param (plugin, "oversampling enabled");
            const auto saved = plugin.get_state();
            ASSERT_FALSE (saved.empty());
            const auto controller_saved = plugin.get_controller_state();
            const auto default_threshold = controller->getParamNormalized (threshold.id);

            int32 expected_restart = 0;
            if (call == Call::set_component_state)
            {
                // A later edit, then the preset back into the component.
                ASSERT_EQ (plugin.set_controller_value (threshold.id, 0.9), kResultOk);
                auto component_stream = owned (new Memory_Stream (saved));
                ASSERT_EQ (plugin.component()->setState (component_stream), kResultOk);
                expected_restart = Vst::kParamValuesChanged;
            }
            if (call == Call::set_param_normalized)
                expected_restart = Vst::kLatencyChanged;
            std::vector<uint8_t> oversampled;
            if (call == Call::component_set_state)
            {
                // A preset that switches oversampling on: the latency changes
                // inside the component's setState.
                ASSERT_EQ (plugin.set_controller_value (oversampling.id, 1.0), kResultOk);
                ASSERT_TRUE (s.settle_latency (true));
                oversampled = plugin.get_state();
                ASSERT_EQ (plugin.set_controller_value (oversampling.id, 0.0), kResultOk);
                ASSERT_TRUE (s.settle_latency (false));
                expected_restart = Vst::kLatencyChanged;
            }
            s.let_loop_run();
            s.handler().clear();
            // JUCE posts a latency change to its message thread itself, which
            // without a view is its own; what the wrapper held comes from the
            // host's loop.
            const bool on_host_loop = setting == Setting::editor_open
                                   || (setting == Setting::run_loop && call == Call::set_component_state);

            {
                const Component_Handler::Host_Call inside (s.handler());
                if (call == Call::set_component_state)
                {
                    auto stream = owned (new Memory_Stream (saved));
                    controller->setComponentState (stream);
                }
                if (call == Call::set_param_normalized)
                {
                    EXPECT_EQ (controller->setParamNormalized (oversampling.id, 1.0), kResultOk);
                }
                if (call == Call::set_state)
                {
                    auto stream = owned (new Memory_Stream (controller_saved));
                    controller->setState (stream);
                }
                if (call == Call::component_set_state)
                {
                    auto stream = owned (new Memory_Stream (oversampled));
                    EXPECT_EQ (plugin.component()->setState (stream), kResultOk);
                }
            }
            // Where delivery needs the host's loop, nothing has come yet.
            if (on_host_loop)
            {
                EXPECT_TRUE (restarts (s.handler()).empty());
            }

            if (expected_restart != 0)
            {
                EXPECT_TRUE (s.wait_for_restart (expected_restart)) << "flags seen: " << restart_flag_names (s.handler().restart_flags());
            }
            s.let_loop_run();
            s.let_loop_run();

            for (const auto& e : s.handler().events())
            {
                EXPECT_FALSE (e.inside_host_call) << "handler call of kind " << (int) e.kind << " flags " << restart_flag_names (e.flags)
                                                  << " from inside the host's call";
                if (on_host_loop)
                {
                    EXPECT_EQ (e.thread, std::this_thread::get_id()) << "not from the host's run loop";
                }
            }
            const auto seen = restarts (s.handler());
            if (expected_restart != 0)
            {
                ASSERT_EQ (seen.size(), 1u) << "restarts: " << restart_flag_names (s.handler().restart_flags());
                EXPECT_EQ (seen.front().flags & expected_restart, expected_restart);
            }
            if (call == Call::set_component_state)
            {
                EXPECT_NEAR (controller->getParamNormalized (threshold.id), default_threshold, 1e-6) << "the host reads the loaded value";
            }
            if (call == Call::set_param_normalized || call == Call::component_set_state)
            {
                EXPECT_GT (plugin.latency(), 0u);
            }

            if (s.view != nullptr)
                s.view->close();
        }
    }
}

// A handler call the plug-in makes outside any host call still goes
// straight through: the latency change of an automated switch, which JUCE
// reports from its message thread while the host is in process.
TEST (HostHandlerDeferral, CallsOutsideTheHostsCallsGoStraightThrough)
{
    for (const auto setting : { Setting::juce_thread, Setting::run_loop })
    {
        SCOPED_TRACE (name_of (setting));
        auto s = make_session (setting);
        ASSERT_NE (s.plugin, nullptr);
        s.handler().clear();
        const Audio in = test_signal (2, 4096, 48000.0);
        Audio out;
        Process_Settings settings;
        settings.block_size = 256;
        std::string error;
        ASSERT_TRUE (s.plugin->prepare (48000.0, 256, &error)) << error;
        ASSERT_TRUE (s.plugin->process (in, nullptr, { change (*s.plugin, "oversampling enabled", "1", 1024) }, settings, out, nullptr, &error)) << error;
        // Not pumped: nothing waits for the host's loop.
        EXPECT_TRUE (s.handler().wait_for_restart (Vst::kLatencyChanged, 5s)) << "flags seen: " << restart_flag_names (s.handler().restart_flags());
        EXPECT_EQ (s.handler().run_loop_timers(), 0) << "a timer is waiting on the host's loop";
        s.plugin->release();
    }
}

// A host that terminates the controller must reach our clean-up (the
// processor lets go of the host's handler and of the host context) through
// whichever interface it holds: every interface the controller hands out
// either leads to the controller's own IPluginBase or to none.
TEST (HostHandlerDeferral, TerminateThroughEveryInterfaceRunsTheControllersCleanUp)
{
    struct Row
    {
        const char* name;
        const Steinberg::TUID& iid;
    };
    const Row rows[] = {
        { "FUnknown", Steinberg::FUnknown::iid },
        { "IPluginBase", Steinberg::IPluginBase::iid },
        { "IEditController", Vst::IEditController::iid },
        { "IEditController2", Vst::IEditController2::iid },
        { "IConnectionPoint", Vst::IConnectionPoint::iid },
        { "IMidiMapping", Vst::IMidiMapping::iid },
        { "IUnitInfo", Vst::IUnitInfo::iid },
        { "ChannelContext::IInfoListener", Vst::ChannelContext::IInfoListener::iid },
        { "IContextInfoHandler", Presonus::IContextInfoHandler::iid },
        { "IContextInfoHandler2", Presonus::IContextInfoHandler2::iid },
        { "IGainReductionInfo", Presonus::IGainReductionInfo::iid },
        { "our host context", Solvane::IHost_Context::iid },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        Loaded_Plugin::Options options;
        options.presonus_track = Fake_Track {};
        auto plugin = make_plugin (options);
        ASSERT_NE (plugin, nullptr);
        auto context = controller_interface<Solvane::IHost_Context> (*plugin);
        ASSERT_NE (context, nullptr);
        Solvane::Track_Snapshot track {};
        ASSERT_EQ (context->get_track (track), kResultOk);
        ASSERT_EQ (track.has_modifier, 1);

        Steinberg::FUnknown* answer = nullptr;
        ASSERT_EQ (plugin->controller()->queryInterface (row.iid, (void**) &answer), kResultOk) << "the controller does not offer it";
        Steinberg::IPtr<Steinberg::FUnknown> held (answer, false);
        Steinberg::IPtr<Steinberg::IPluginBase> base = Steinberg::FUnknownPtr<Steinberg::IPluginBase> (held);
        if (base == nullptr)
            continue;   // cannot reach initialize or terminate
        Steinberg::IPtr<Steinberg::IPluginBase> own = Steinberg::FUnknownPtr<Steinberg::IPluginBase> (plugin->controller());
        EXPECT_EQ (base.get(), own.get()) << "leads to another object's terminate";

        EXPECT_EQ (base->terminate(), kResultOk);
        ASSERT_EQ (context->get_track (track), kResultOk);
        EXPECT_EQ (track.has_modifier, 0) << "the processor still holds the host context";
        EXPECT_EQ (plugin->handler().references(), 1u) << "the plug-in still holds the host's handler";
        // The host's own terminate afterwards finds nothing left to do.
        base = nullptr;
        own = nullptr;
        held = nullptr;
        plugin->terminate_controller();
        EXPECT_EQ (plugin->handler().references(), 1u);
    }
}

} // namespace host_test

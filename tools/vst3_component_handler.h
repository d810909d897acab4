// The host side the plug-in calls back: IComponentHandler(2), whose calls
// are recorded as events, and the PreSonus host context with the track it
// reports (IContextInfoProvider2), offered only when asked for. Like Ardour's
// handler it can also offer the host's UI run loop (Linux::IRunLoop).
#pragma once

#include "vst3_common.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <juce_audio_processors/format_types/pslextensions/ipslcontextinfo.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vst3_host
{

// What the plug-in tells the host through IComponentHandler(2). Calls may
// arrive on the plug-in's own message thread, so everything is locked.
struct Handler_Event
{
    enum class Kind { begin_edit, perform_edit, end_edit, restart, set_dirty, open_editor, start_group, finish_group };
    Kind kind;
    Vst::ParamID id = 0;
    double value = 0.0;
    int32 flags = 0;
    // Whether the host was inside one of its own calls into the plug-in
    // (marked with Host_Call), and the thread the call came on.
    bool inside_host_call = false;
    std::thread::id thread {};
};

// The track a PreSonus-style host reports through IContextInfoProvider(2).
struct Fake_Track
{
    std::string name;
    int32 colour = 0;         // the host's own byte order
    int32 mute = 0;
    int32 solo = 0;
    int32 index = 0;
    // The IDs the host answers, for reading and writing; the others fail.
    std::set<std::string> answered { "name", "color", "mute", "solo", "index" };
    // A sloppy host: names that fill the plug-in's buffer get no terminator.
    bool unterminated_names = false;
};

// One call the plug-in made on the host context.
struct Context_Call
{
    enum class Kind { get_int, get_float, get_string, set_int, set_float, set_string };
    Context_Call (Kind k, std::string i, double v = 0.0) : kind (k), id (std::move (i)), value (v) {}

    Kind kind;
    std::string id;
    double value = 0.0;       // the value set (set_int, set_float)
    std::string text;         // the text set (set_string)
    tresult result = Steinberg::kResultFalse;
};

class Component_Handler : public Com_Object<Vst::IComponentHandler, Vst::IComponentHandler2, Presonus::IContextInfoProvider2,
                                            Steinberg::Linux::IRunLoop>
{
public:
    ~Component_Handler() override;

    // Marks a call of the host into the plug-in for as long as it lasts, so
    // that the events show what the plug-in called back from inside it.
    class Host_Call
    {
    public:
        explicit Host_Call (Component_Handler& h) : handler (h) { ++handler.host_calls; }
        ~Host_Call() { --handler.host_calls; }
        Host_Call (const Host_Call&) = delete;
        Host_Call& operator= (const Host_Call&) = delete;

    private:
        Component_Handler& handler;
    };

    // The PreSonus host context is only offered after offer_context(), the
    // run loop only after offer_run_loop().
    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;

    tresult PLUGIN_API beginEdit (Vst::ParamID id) override;
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue valueNormalized) override;
    tresult PLUGIN_API endEdit (Vst::ParamID id) override;
    tresult PLUGIN_API restartComponent (int32 flags) override;
    tresult PLUGIN_API setDirty (Steinberg::TBool state) override;
    tresult PLUGIN_API requestOpenEditor (Steinberg::FIDString name) override;
    tresult PLUGIN_API startGroupEdit() override;
    tresult PLUGIN_API finishGroupEdit() override;

    // Presonus::IContextInfoProvider(2); every call is recorded.
    tresult PLUGIN_API getContextInfoValue (int32& value, Steinberg::FIDString id) override;
    tresult PLUGIN_API getContextInfoString (Vst::TChar* string, int32 max_chars, Steinberg::FIDString id) override;
    tresult PLUGIN_API getContextInfoValue (double& value, Steinberg::FIDString id) override;
    tresult PLUGIN_API setContextInfoValue (Steinberg::FIDString id, double value) override;
    tresult PLUGIN_API setContextInfoValue (Steinberg::FIDString id, int32 value) override;
    tresult PLUGIN_API setContextInfoString (Steinberg::FIDString id, Vst::TChar* string) override;

    // Linux::IRunLoop: the host's UI loop (Ui_Run_Loop), as Ardour's handler
    // offers it; registrations are this handler's own.
    tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override;
    tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval milliseconds) override;
    tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;
    void offer_run_loop (bool offer);
    bool offers_run_loop() const;
    // Timers the plug-in holds on this handler's run loop.
    int run_loop_timers() const;

    // Act as a PreSonus host with this track (or stop offering the context).
    void offer_context (const Fake_Track& track);
    void withdraw_context();
    bool offers_context() const;
    Fake_Track track() const;
    std::vector<Context_Call> context_calls() const;
    void clear_context_calls();

    std::vector<Handler_Event> events() const;
    // Every restart flag seen since the last clear().
    int32 restart_flags() const;
    // Waits until every bit of `flags` has been seen since the last clear().
    bool wait_for_restart (int32 flags, std::chrono::milliseconds timeout) const;
    void clear();

private:
    void add (Handler_Event event);
    // The track's integer value for `name`, or null for one it has none of.
    int32* track_value (const std::string& name);

    std::atomic<int> host_calls { 0 };
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<Handler_Event> recorded;
    int32 restart_seen = 0;
    bool context_offered = false;
    bool run_loop_offered = false;
    Fake_Track fake_track;
    std::vector<Context_Call> calls;
};

} // namespace vst3_host

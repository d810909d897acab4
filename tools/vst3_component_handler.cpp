/*
 * Stands in for the DAW side of a plug-in's controller: it records edits and restart requests as
 * events, answers track questions from fake_track, and hands timers and file descriptors to the
 * shared Ui_Run_Loop. queryInterface decides what the plug-in can see, as the track context and
 * the run loop can each be withheld. Recorded events, seen restart flags, context calls and the
 * track are all guarded by `lock`, since plug-in calls and the host's reads may come from
 * different threads. Records pile up until the host clears them, events and context calls
 * separately.
 */
#include "vst3_component_handler.h"
#include "vst3_run_loop.h"

#include <algorithm>

namespace vst3_host
{
using namespace Steinberg;

//==============================================================================
Component_Handler::~Component_Handler()
{
    // The run loop is shared and files registrations under this handler's address, so they have to
    // go before that address stops being valid.
    Ui_Run_Loop::instance().remove_all (this);
}

// Each notification ends up here. Callers fill in kind, id, value and flags; this adds whether a
// host call was in progress and which thread called, so it must run on the plug-in's calling
// thread.
void Component_Handler::add (Handler_Event event)
{
    event.inside_host_call = host_calls.load() > 0;
    event.thread = std::this_thread::get_id();
    {
        // The inner scope releases the lock before notify_all, so a woken waiter does not run
        // straight into a mutex that is still held.
        std::lock_guard<std::mutex> guard (lock);
        recorded.push_back (event);
        // Flags add up over several requests: 2 followed by 8 leaves 10. They change under the
        // lock, so wait_for_restart cannot miss them between its test and its sleep.
        if (event.kind == Handler_Event::Kind::restart)
            restart_seen |= event.flags;
    }
    changed.notify_all();
}

tresult PLUGIN_API Component_Handler::beginEdit (Vst::ParamID id)
{
    add ({ Handler_Event::Kind::begin_edit, id, 0.0, 0 });
    return kResultOk;
}

// The new value is only recorded; nothing here passes it on to the processor.
tresult PLUGIN_API Component_Handler::performEdit (Vst::ParamID id, Vst::ParamValue value)
{
    add ({ Handler_Event::Kind::perform_edit, id, value, 0 });
    return kResultOk;
}

tresult PLUGIN_API Component_Handler::endEdit (Vst::ParamID id)
{
    add ({ Handler_Event::Kind::end_edit, id, 0.0, 0 });
    return kResultOk;
}

tresult PLUGIN_API Component_Handler::restartComponent (int32 flags)
{
    // The request is accepted and noted, no more. Reactivating the plug-in is up to the code that
    // waits for the flag.
    add ({ Handler_Event::Kind::restart, 0, 0.0, flags });
    return kResultOk;
}

tresult PLUGIN_API Component_Handler::setDirty (TBool state)
{
    // The event has no field for a boolean, so the state travels in the value as 1.0 or 0.0.
    add ({ Handler_Event::Kind::set_dirty, 0, state ? 1.0 : 0.0, 0 });
    return kResultOk;
}

tresult PLUGIN_API Component_Handler::requestOpenEditor (FIDString)
{
    add ({ Handler_Event::Kind::open_editor, 0, 0.0, 0 });
    return kResultFalse;   // no editor windows in a console host
}

tresult PLUGIN_API Component_Handler::startGroupEdit()
{
    add ({ Handler_Event::Kind::start_group, 0, 0.0, 0 });
    return kResultOk;
}

tresult PLUGIN_API Component_Handler::finishGroupEdit()
{
    add ({ Handler_Event::Kind::finish_group, 0, 0.0, 0 });
    return kResultOk;
}

// Handles the interfaces that can be withheld and leaves the rest to Com_Object. `lock` must not
// be held on entry, because offers_context and offers_run_loop take it and std::mutex is not
// recursive.
tresult PLUGIN_API Component_Handler::queryInterface (const TUID iid, void** obj)
{
    // Both ids are tested here because Com_Object compares only the ids of the interfaces it
    // lists, not those of their parents. One IContextInfoProvider2 pointer serves both.
    const bool context_iid = FUnknownPrivate::iidEqual (iid, Presonus::IContextInfoProvider::iid)
                          || FUnknownPrivate::iidEqual (iid, Presonus::IContextInfoProvider2::iid);
    if (context_iid)
    {
        if (! offers_context())
        {
            *obj = nullptr;
            return kNoInterface;
        }
        // The reference is counted before the pointer goes out; the plug-in gives it back with
        // release().
        addRef();
        *obj = static_cast<Presonus::IContextInfoProvider2*> (this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid) && ! offers_run_loop())
    {
        *obj = nullptr;
        return kNoInterface;
    }
    return Com_Object::queryInterface (iid, obj);
}

tresult PLUGIN_API Component_Handler::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    // `this` names the owner, so that the destructor can drop everything this handler registered
    // in one call.
    return Ui_Run_Loop::instance().add_handler (this, handler, fd);
}

tresult PLUGIN_API Component_Handler::unregisterEventHandler (Linux::IEventHandler* handler)
{
    return Ui_Run_Loop::instance().remove_handler (this, handler);
}

tresult PLUGIN_API Component_Handler::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    return Ui_Run_Loop::instance().add_timer (this, handler, milliseconds);
}

tresult PLUGIN_API Component_Handler::unregisterTimer (Linux::ITimerHandler* handler)
{
    return Ui_Run_Loop::instance().remove_timer (this, handler);
}

// The setting affects later queries only. An IRunLoop pointer the plug-in already holds goes on
// working, as the register calls do not look at it.
void Component_Handler::offer_run_loop (bool offer)
{
    std::lock_guard<std::mutex> guard (lock);
    run_loop_offered = offer;
}

bool Component_Handler::offers_run_loop() const
{
    std::lock_guard<std::mutex> guard (lock);
    return run_loop_offered;
}

int Component_Handler::run_loop_timers() const
{
    return Ui_Run_Loop::instance().timer_count (this);
}

// Building a std::string from a null pointer is undefined, so a null id becomes an empty one,
// which can still be recorded and compared.
static std::string context_id (FIDString id)
{
    return id != nullptr ? std::string (id) : std::string();
}


// Returns a pointer into fake_track, so the caller must hold `lock` for as long as it uses it.
// Null means the id is not one of the integer values; "name" is text and is handled by the string
// calls.
int32* Component_Handler::track_value (const std::string& name)
{
    if (name == "color") return &fake_track.colour;
    if (name == "mute") return &fake_track.mute;
    if (name == "solo") return &fake_track.solo;
    if (name == "index") return &fake_track.index;
    return nullptr;
}

tresult PLUGIN_API Component_Handler::getContextInfoValue (int32& value, FIDString id)
{
    std::lock_guard<std::mutex> guard (lock);
    const auto name = context_id (id);
    Context_Call call { Context_Call::Kind::get_int, name };
    // An id must be in the answered set and also name an integer value. If only "mute" is
    // answered, a question about "solo" leaves `value` untouched, yet the call is still recorded.
    if (fake_track.answered.count (name) != 0)
        if (const auto* stored = track_value (name))
        {
            value = *stored;
            call.result = kResultOk;
        }
    calls.push_back (call);
    return call.result;
}

tresult PLUGIN_API Component_Handler::getContextInfoString (Vst::TChar* string, int32 max_chars, FIDString id)
{
    std::lock_guard<std::mutex> guard (lock);
    const auto name = context_id (id);
    Context_Call call { Context_Call::Kind::get_string, name };
    // The size is checked before the casts to size_t below, where a negative max_chars would turn
    // into a huge capacity.
    if (name == "name" && fake_track.answered.count (name) != 0 && string != nullptr && max_chars > 0)
    {
        const auto text = to_utf16 (fake_track.name);
        // This mode fills the whole buffer and leaves out the terminator when there is no room for
        // it. With max_chars 4, "Bass" is copied as all four letters, whereas copy_utf16 would
        // give "Bas" and a terminator. A name that fits with its terminator takes the normal path.
        if (fake_track.unterminated_names && text.size() >= (size_t) max_chars)
            std::copy (text.begin(), text.begin() + max_chars, string);
        else
            copy_utf16 (text, string, (size_t) max_chars);
        call.result = kResultOk;
    }
    calls.push_back (call);
    return call.result;
}

// No track value is a floating-point one, so the question is recorded and refused, and the
// plug-in's variable is not written.
tresult PLUGIN_API Component_Handler::getContextInfoValue (double&, FIDString id)
{
    std::lock_guard<std::mutex> guard (lock);
    calls.push_back ({ Context_Call::Kind::get_float, context_id (id) });
    return kResultFalse;
}

tresult PLUGIN_API Component_Handler::setContextInfoValue (FIDString id, double value)
{
    std::lock_guard<std::mutex> guard (lock);
    calls.push_back ({ Context_Call::Kind::set_float, context_id (id), value });
    return kResultFalse;
}


tresult PLUGIN_API Component_Handler::setContextInfoValue (FIDString id, int32 value)
{
    std::lock_guard<std::mutex> guard (lock);
    const auto name = context_id (id);
    // The record holds one double for both numeric kinds, and a double represents every int32
    // exactly.
    Context_Call call { Context_Call::Kind::set_int, name, (double) value };
    // The plug-in may set mute, solo and colour; the index is the host's.
    if (fake_track.answered.count (name) != 0 && name != "index")
        if (auto* stored = track_value (name))
        {
            *stored = value;
            call.result = kResultOk;
        }
    calls.push_back (call);
    return call.result;
}

tresult PLUGIN_API Component_Handler::setContextInfoString (FIDString id, Vst::TChar* string)
{
    std::lock_guard<std::mutex> guard (lock);
    const auto name = context_id (id);
    Context_Call call { Context_Call::Kind::set_string, name };
    // The text is recorded before the decision, so a refused set still shows what the plug-in
    // tried to write.
    call.text = to_utf8 (string);
    if (name == "name" && fake_track.answered.count (name) != 0 && string != nullptr)
    {
        fake_track.name = call.text;
        call.result = kResultOk;
    }
    calls.push_back (call);
    return call.result;
}

// Track and flag change under one lock, so a call from another thread sees the old track or the
// new one, not a mixture. Values the plug-in had set earlier are overwritten.
void Component_Handler::offer_context (const Fake_Track& track)
{
    std::lock_guard<std::mutex> guard (lock);
    fake_track = track;
    context_offered = true;
}

void Component_Handler::withdraw_context()
{
    std::lock_guard<std::mutex> guard (lock);
    // Only later queries are refused. The track stays, and a provider pointer already handed out
    // still reads it.
    context_offered = false;
}

bool Component_Handler::offers_context() const
{
    std::lock_guard<std::mutex> guard (lock);
    return context_offered;
}

Fake_Track Component_Handler::track() const
{
    std::lock_guard<std::mutex> guard (lock);
    return fake_track;
}

std::vector<Context_Call> Component_Handler::context_calls() const
{
    // The list is returned as a copy, so the host can go through it without the lock while the
    // plug-in adds more calls.
    std::lock_guard<std::mutex> guard (lock);
    return calls;
}

void Component_Handler::clear_context_calls()
{
    std::lock_guard<std::mutex> guard (lock);
    calls.clear();
}

std::vector<Handler_Event> Component_Handler::events() const
{
    std::lock_guard<std::mutex> guard (lock);
    return recorded;
}

int32 Component_Handler::restart_flags() const
{
    std::lock_guard<std::mutex> guard (lock);
    return restart_seen;
}

// True once all the bits in `flags` have been seen, at once if they already were; false on
// timeout. Waiting for 10 with only 2 on record goes on until 8 arrives too. The mutex is released
// during the wait, which lets add() record the request.
bool Component_Handler::wait_for_restart (int32 flags, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> guard (lock);
    // The condition is tested again after each wake-up, because add() notifies for all kinds of
    // event and a condition variable may also wake for no reason.
    return changed.wait_for (guard, timeout, [&] { return (restart_seen & flags) == flags; });
}

// Forgets events and restart flags together, so the next wait_for_restart needs a new request.
// Context calls stay until clear_context_calls.
void Component_Handler::clear()
{
    std::lock_guard<std::mutex> guard (lock);
    recorded.clear();
    restart_seen = 0;
}

} // namespace vst3_host

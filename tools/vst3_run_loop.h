// The host's one UI event loop, which plug-in editors on Linux are driven by.
#pragma once

#include "vst3_common.h"

#include <pluginterfaces/gui/iplugview.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vst3_host
{

// The host's one UI event loop. Plug-ins register file descriptors and timers
// through the IRunLoop of each view's frame (JUCE's editor gets its X events,
// messages and timers only this way); pump() services all of them on the
// calling thread, which must be the UI thread.
class Ui_Run_Loop
{
public:
    // Registrations are kept per frame: JUCE moves its descriptors from one
    // frame's loop to another's when a view closes, by unregistering a
    // handler from one and registering it with the other.
    using Owner = const void*;

    static Ui_Run_Loop& instance();

    tresult add_handler (Owner owner, Steinberg::Linux::IEventHandler* handler, int fd);
    tresult remove_handler (Owner owner, Steinberg::Linux::IEventHandler* handler);
    tresult add_timer (Owner owner, Steinberg::Linux::ITimerHandler* handler, uint64_t milliseconds);
    tresult remove_timer (Owner owner, Steinberg::Linux::ITimerHandler* handler);
    // Drops whatever a frame still has registered, before the frame goes.
    void remove_all (Owner owner);
    int handler_count (Owner owner) const;
    int timer_count (Owner owner) const;

    // The host's own descriptors (its X connections): called when readable.
    int add_host_callback (int fd, std::function<void()> callback);
    void remove_host_callback (int id);

    // Waits for and services readable descriptors and due timers until
    // `duration` has passed (one pass when zero). Returns the plug-in
    // callbacks made.
    int pump (std::chrono::milliseconds duration);
    // Pumps until `done` holds or `timeout` passes; returns `done`.
    bool pump_until (const std::function<bool()>& done, std::chrono::milliseconds timeout);

private:
    Ui_Run_Loop() = default;

    struct Fd_Entry
    {
        uint64_t id;
        Owner owner;
        Steinberg::Linux::IEventHandler* handler;   // plain: JUCE deletes its handler itself
        int fd;
    };
    struct Timer_Entry
    {
        uint64_t id;
        Owner owner;
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point due;
    };
    struct Host_Entry
    {
        int id;
        int fd;
        std::shared_ptr<std::function<void()>> callback;
    };
    struct Wait_Set;   // the descriptors one pass polls, and whose they are

    // One pass: wait until a descriptor is readable, a timer is due or the
    // deadline passes, and make the calls. Returns the plug-in calls made.
    int service_once (std::chrono::steady_clock::time_point deadline);
    std::chrono::steady_clock::time_point collect_waits (Wait_Set& set, std::chrono::steady_clock::time_point deadline) const;
    int call_readable (const Wait_Set& set);
    bool call_plugin_handler (uint64_t id);
    void call_host_callback (int id);
    int call_due_timers();

    mutable std::mutex lock;
    std::vector<Fd_Entry> fds;
    std::vector<Timer_Entry> timers;
    std::vector<Host_Entry> host_callbacks;
    uint64_t next_id = 1;
};

} // namespace vst3_host

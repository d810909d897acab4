/*
 * Waits on registered file descriptors and timers with poll() and calls their handlers on the
 * thread that pumps. Each pass goes through service_once: collect_waits copies out what to wait
 * for, poll() sleeps, call_readable serves the descriptors, then call_due_timers the timers. One
 * mutex guards the three registration lists and the ID counter, and is released before a callback
 * runs. Passes remember entries by ID rather than by pointer, so a registration dropped halfway
 * through a pass is skipped.
 */
#include "vst3_run_loop.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>

// JUCE's VST3 code, compiled into solvane_juce, defines the IDs of the other
// view interfaces; only a host needs this one.
namespace Steinberg::Linux
{
DEF_CLASS_IID (ITimerHandler)
}

namespace vst3_host
{
using namespace Steinberg;
using Clock = std::chrono::steady_clock;

namespace
{
template <typename Entry, typename Matches>
void erase_where (std::vector<Entry>& entries, Matches matches)
{
    entries.erase (std::remove_if (entries.begin(), entries.end(), matches), entries.end());
}

// Drops `owner`'s registration of `handler`; fails when there was none.
template <typename Entry, typename Handler>
tresult remove_registration (std::vector<Entry>& entries, Ui_Run_Loop::Owner owner, const Handler* handler)
{
    if (handler == nullptr)
        return kInvalidArgument;
    // The size tells whether anything went. One call can drop several entries, since a handler may
    // be registered for more than one descriptor.
    const auto before = entries.size();
    erase_where (entries, [&] (const Entry& e) { return e.owner == owner && e.handler == handler; });
    return entries.size() != before ? kResultTrue : kInvalidArgument;
}

template <typename Entry>
int count_owned (const std::vector<Entry>& entries, Ui_Run_Loop::Owner owner)
{
    return (int) std::count_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.owner == owner; });
}

// The result points into the vector, so it holds only while the lock is held and the list is
// unchanged; callers copy what they need before unlocking.
template <typename Entry, typename Id>
const Entry* with_id (const std::vector<Entry>& entries, Id id)
{
    const auto it = std::find_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.id == id; });
    return it != entries.end() ? &*it : nullptr;
}
} // namespace

Ui_Run_Loop& Ui_Run_Loop::instance()
{
    static Ui_Run_Loop loop;
    return loop;
}

// Repeating the same owner, handler and descriptor succeeds without a second entry, so a readable
// descriptor does not call its handler twice. The same handler with another descriptor gets its
// own entry.
tresult Ui_Run_Loop::add_handler (Owner owner, Linux::IEventHandler* handler, int fd)
{
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;
    std::lock_guard<std::mutex> guard (lock);
    for (const auto& e : fds)
        if (e.owner == owner && e.handler == handler && e.fd == fd)
            return kResultTrue;
    // IDs come from one rising counter and are not handed out again on removal, so an ID held by a
    // running pass cannot match a later registration.
    fds.push_back ({ next_id++, owner, handler, fd });
    return kResultTrue;
}

tresult Ui_Run_Loop::remove_handler (Owner owner, Linux::IEventHandler* handler)
{
    std::lock_guard<std::mutex> guard (lock);
    return remove_registration (fds, owner, handler);
}

tresult Ui_Run_Loop::add_timer (Owner owner, Linux::ITimerHandler* handler, uint64_t milliseconds)
{
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;
    // Capped at a day (86,400,000 ms) while still unsigned, so that a huge request cannot turn
    // negative or overflow the due time.
    const auto interval = std::chrono::milliseconds (std::min<uint64_t> (milliseconds, 24ull * 3600 * 1000));
    std::lock_guard<std::mutex> guard (lock);
    for (auto& t : timers)
        if (t.owner == owner && t.handler == handler)
        {
            // Registering a timer again restarts it with the new interval and keeps its ID.
            t.interval = interval;
            t.due = Clock::now() + interval;
            return kResultTrue;
        }
    timers.push_back ({ next_id++, owner, handler, interval, Clock::now() + interval });
    return kResultTrue;
}

tresult Ui_Run_Loop::remove_timer (Owner owner, Linux::ITimerHandler* handler)
{
    std::lock_guard<std::mutex> guard (lock);
    return remove_registration (timers, owner, handler);
}

void Ui_Run_Loop::remove_all (Owner owner)
{
    std::lock_guard<std::mutex> guard (lock);
    const auto owned_by = [&] (const auto& entry) { return entry.owner == owner; };
    erase_where (fds, owned_by);
    erase_where (timers, owned_by);
}

int Ui_Run_Loop::handler_count (Owner owner) const
{
    std::lock_guard<std::mutex> guard (lock);
    return count_owned (fds, owner);
}

int Ui_Run_Loop::timer_count (Owner owner) const
{
    std::lock_guard<std::mutex> guard (lock);
    return count_owned (timers, owner);
}

int Ui_Run_Loop::add_host_callback (int fd, std::function<void()> callback)
{
    std::lock_guard<std::mutex> guard (lock);
    const auto id = (int) next_id++;
    host_callbacks.push_back ({ id, fd, std::make_shared<std::function<void()>> (std::move (callback)) });
    return id;
}

void Ui_Run_Loop::remove_host_callback (int id)
{
    std::lock_guard<std::mutex> guard (lock);
    erase_where (host_callbacks, [&] (const Host_Entry& h) { return h.id == id; });
}

//==============================================================================
int Ui_Run_Loop::pump (std::chrono::milliseconds duration)
{
    const auto deadline = Clock::now() + std::max (duration, std::chrono::milliseconds (0));
    int calls = 0;
    do
        calls += service_once (deadline);
    while (Clock::now() < deadline);
    return calls;
}

// A condition that already holds returns without a pass. Waits are cut to 10 ms because `done` may
// change without any descriptor or timer waking the poll.
bool Ui_Run_Loop::pump_until (const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (! done())
    {
        if (Clock::now() >= deadline)
            return done();
        service_once (std::min (deadline, Clock::now() + std::chrono::milliseconds (10)));
    }
    return true;
}

struct Ui_Run_Loop::Wait_Set
{
    enum class Kind { plugin_fd, host_fd };
    std::vector<pollfd> polled;
    // Runs parallel to `polled`: index i in both describes the same descriptor, so they must be
    // filled together.
    std::vector<std::pair<Kind, uint64_t>> sources;   // what each polled descriptor is for
};

int Ui_Run_Loop::service_once (Clock::time_point deadline)
{
    Wait_Set set;
    const auto wake = collect_waits (set, deadline);
    const auto wait = std::chrono::duration_cast<std::chrono::microseconds> (wake - Clock::now()).count();
    // Rounded up to whole milliseconds: 2500 us waits 3 ms, and 400 us waits 1 ms instead of
    // spinning on a zero timeout until the timer is due. A wait is at most a second; the pump
    // loops then start another pass.
    const int timeout_ms = wait <= 0 ? 0 : (int) std::min<long long> ((wait + 999) / 1000, 1000);
    const auto ready = ::poll (set.polled.data(), (nfds_t) set.polled.size(), timeout_ms);
    // An interrupted poll counts as nothing readable and still lets due timers run.
    if (ready < 0 && errno != EINTR)
        return 0;

    const int calls = ready > 0 ? call_readable (set) : 0;
    return calls + call_due_timers();
}

Clock::time_point Ui_Run_Loop::collect_waits (Wait_Set& set, Clock::time_point deadline) const
{
    // What to wait for, copied out: callbacks register and unregister freely,
    // so nothing is called with the lock held and every entry is looked up
    // again right before its call.
    auto wake = deadline;
    std::lock_guard<std::mutex> guard (lock);
    for (const auto& e : fds)
    {
        set.polled.push_back ({ e.fd, POLLIN, 0 });
        set.sources.emplace_back (Wait_Set::Kind::plugin_fd, e.id);
    }
    for (const auto& h : host_callbacks)
    {
        set.polled.push_back ({ h.fd, POLLIN, 0 });
        set.sources.emplace_back (Wait_Set::Kind::host_fd, (uint64_t) h.id);
    }
    for (const auto& t : timers)
        wake = std::min (wake, t.due);
    return wake;
}

int Ui_Run_Loop::call_readable (const Wait_Set& set)
{
    int calls = 0;
    for (size_t i = 0; i < set.polled.size(); ++i)
    {
        // poll() reports hang-ups and errors without being asked, and handlers are called for
        // those too.
        if ((set.polled[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        const auto [kind, id] = set.sources[i];
        if (kind == Wait_Set::Kind::plugin_fd)
            calls += call_plugin_handler (id) ? 1 : 0;
        else
            call_host_callback ((int) id);
    }
    return calls;
}

// Returns false when an earlier callback of the pass unregistered this entry. The lock covers only
// the lookup: the mutex is not recursive, so a handler that registers or unregisters would
// otherwise deadlock.
bool Ui_Run_Loop::call_plugin_handler (uint64_t id)
{
    Linux::IEventHandler* handler = nullptr;
    int fd = -1;
    {
        std::lock_guard<std::mutex> guard (lock);
        if (const auto* e = with_id (fds, id))
        {
            handler = e->handler;
            fd = e->fd;
        }
    }
    if (handler == nullptr)
        return false;
    handler->onFDIsSet (fd);
    return true;
}

void Ui_Run_Loop::call_host_callback (int id)
{
    // Sharing ownership keeps the function alive while it runs, even if it removes its own
    // registration.
    std::shared_ptr<std::function<void()>> callback;
    {
        std::lock_guard<std::mutex> guard (lock);
        if (const auto* h = with_id (host_callbacks, id))
            callback = h->callback;
    }
    if (callback != nullptr)
        (*callback)();
}

// Due times are advanced for the whole batch before the first call, so a handler that pumps again
// does not find the same timers still due.
int Ui_Run_Loop::call_due_timers()
{
    std::vector<uint64_t> due;
    {
        const auto now = Clock::now();
        std::lock_guard<std::mutex> guard (lock);
        for (auto& t : timers)
            if (t.due <= now)
            {
                due.push_back (t.id);
                // Late timers fire once, not once per missed interval, and
                // next a whole interval later.
                t.due += t.interval;
                // With a 100 ms interval due at 1000, running at 1030 gives 1100 and keeps the
                // rhythm; at 1250, 1100 has passed too, so the next is 1350.
                if (t.due <= now)
                    t.due = now + t.interval;
            }
    }
    int calls = 0;
    for (const auto id : due)
    {
        Linux::ITimerHandler* handler = nullptr;
        {
            std::lock_guard<std::mutex> guard (lock);
            if (const auto* t = with_id (timers, id))
                handler = t->handler;
        }
        if (handler != nullptr)
        {
            handler->onTimer();
            ++calls;
        }
    }
    return calls;
}

} // namespace vst3_host

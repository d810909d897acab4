// The component handler JUCE's controller gets in place of the host's, and the
// marks of the host's calls (the controller's state and value calls, a
// component's setState) inside which it holds what JUCE calls, to pass it on
// once the host's call has returned. Only for the bundle's factory.
#pragma once

#include <juce_events/juce_events.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace Bundle
{
using namespace Steinberg;
using FUnknownPrivate::iidEqual;

// A new reference to `object` as I, or null.
template <typename I>
IPtr<I> query (FUnknown* object)
{
    I* answer = nullptr;
    if (object == nullptr || object->queryInterface (I::iid, (void**) &answer) != kResultOk)
        return {};
    return IPtr<I> (answer, false);
}

class Handler_Proxy;

// Components' setState, which the host makes in the same state load: the
// component does not know which controller it is connected to (the host may
// connect them through proxies of its own), so while any of them runs every
// controller's handler holds its calls. Locked before any proxy's lock.
struct Component_Holds
{
    std::mutex lock;
    int depth = 0;
    std::vector<IPtr<Handler_Proxy>> waiting;   // proxies that queued meanwhile
};

inline Component_Holds& component_holds()
{
    static Component_Holds holds;
    return holds;
}

//==============================================================================
// The component handler JUCE's controller gets in place of the host's. Calls
// made while the host is inside one of the controller calls a Hold marks, or
// inside a component's setState, are queued (restarts merged into one) and
// delivered after that call has returned: through a one-shot timer on the
// host's run loop where the host offers one, otherwise from JUCE's message
// thread.
class Handler_Proxy final : public Vst::IComponentHandler,
                            public Vst::IComponentHandler2,
                            public Linux::ITimerHandler
{
public:
    Handler_Proxy (Vst::IComponentHandler* handler, IPtr<Linux::IRunLoop> loop)
        : host (handler), host2 (query<Vst::IComponentHandler2> (handler)), run_loop (std::move (loop)) {}

    bool wraps (Vst::IComponentHandler* handler) const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return host.get() == handler;
    }

    // Marks a host call into the controller for as long as it lasts.
    class Hold
    {
    public:
        explicit Hold (Handler_Proxy* p) : proxy (p)
        {
            if (proxy != nullptr)
                proxy->enter();
        }
        ~Hold()
        {
            if (proxy != nullptr)
                proxy->leave();
        }
        Hold (const Hold&) = delete;
        Hold& operator= (const Hold&) = delete;

    private:
        IPtr<Handler_Proxy> proxy;
    };

    // The controller terminates or gets another handler: nothing queued is
    // delivered, and the host's objects are let go.
    void cancel()
    {
        IPtr<Linux::IRunLoop> loop;
        bool was_timed = false;
        {
            const std::lock_guard<std::mutex> guard (lock);
            queued.clear();
            was_timed = timer_registered;
            timer_registered = false;
            scheduled = false;
            cancelled = true;
            loop = std::move (run_loop);
            host = nullptr;
            host2 = nullptr;
        }
        if (was_timed && loop != nullptr)
        {
            loop->unregisterTimer (this);
            release();   // the registration's reference
        }
    }

    // Schedules the delivery of what is queued once neither a held call of
    // ours nor a component's setState is running.
    void start_if_free()
    {
        auto& holds = component_holds();
        bool start = false;
        {
            const std::lock_guard<std::mutex> outer (holds.lock);
            const std::lock_guard<std::mutex> guard (lock);
            if (depth > 0 || queued.empty() || scheduled || cancelled)
                return;
            if (holds.depth > 0)
                wait_for_components (holds);
            else
                start = scheduled = true;
        }
        if (start)
            schedule();
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (iidEqual (iid, Vst::IComponentHandler::iid) || iidEqual (iid, FUnknown::iid))
            return answer (static_cast<Vst::IComponentHandler*> (this), obj);
        if (iidEqual (iid, Vst::IComponentHandler2::iid))
        {
            if (query_host2() != nullptr)
                return answer (static_cast<Vst::IComponentHandler2*> (this), obj);
            *obj = nullptr;
            return kNoInterface;
        }
        if (iidEqual (iid, Linux::ITimerHandler::iid))
            return answer (static_cast<Linux::ITimerHandler*> (this), obj);

        // The host's other interfaces (PreSonus context, context menus, ...)
        // are its own business: asked for, not notifications.
        const auto h = query_host();
        if (h == nullptr)
        {
            *obj = nullptr;
            return kNoInterface;
        }
        return h->queryInterface (iid, obj);
    }

    uint32 PLUGIN_API addRef() override { return ++references; }

    uint32 PLUGIN_API release() override
    {
        const auto left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID id) override { return pass ({ Kind::begin_edit, id }); }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override { return pass ({ Kind::perform_edit, id, value }); }
    tresult PLUGIN_API endEdit (Vst::ParamID id) override { return pass ({ Kind::end_edit, id }); }
    tresult PLUGIN_API restartComponent (int32 flags) override { return pass ({ Kind::restart, 0, 0.0, flags }); }
    tresult PLUGIN_API setDirty (TBool state) override { return pass ({ Kind::set_dirty, 0, 0.0, state ? 1 : 0 }); }
    tresult PLUGIN_API requestOpenEditor (FIDString name) override
    {
        // Answers the caller, so it cannot wait; JUCE never asks from inside.
        if (auto h2 = query_host2())
            return h2->requestOpenEditor (name);
        return kNotImplemented;
    }
    tresult PLUGIN_API startGroupEdit() override { return pass ({ Kind::start_group }); }
    tresult PLUGIN_API finishGroupEdit() override { return pass ({ Kind::finish_group }); }

    // The host's run loop.
    void PLUGIN_API onTimer() override
    {
        const IPtr<Handler_Proxy> keep (this);
        IPtr<Linux::IRunLoop> loop;
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (! timer_registered)
                return;
            timer_registered = false;
            loop = run_loop;
        }
        if (loop != nullptr)
            loop->unregisterTimer (this);
        release();   // the registration's reference
        deliver();
    }

private:
    enum class Kind { begin_edit, perform_edit, end_edit, restart, set_dirty, start_group, finish_group };

    struct Call
    {
        Kind kind;
        Vst::ParamID id = 0;
        Vst::ParamValue value = 0.0;
        int32 flags = 0;   // restart flags; the dirty state
    };

    ~Handler_Proxy() = default;

    template <typename I>
    tresult answer (I* interface, void** obj)
    {
        addRef();
        *obj = interface;
        return kResultOk;
    }

    IPtr<Vst::IComponentHandler> query_host() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return host;
    }

    IPtr<Vst::IComponentHandler2> query_host2() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return host2;
    }

    void enter()
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++depth;
    }

    void leave()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            --depth;
        }
        start_if_free();
    }

    // With both locks held.
    void wait_for_components (Component_Holds& holds)
    {
        for (const auto& p : holds.waiting)
            if (p.get() == this)
                return;
        holds.waiting.emplace_back (this);
    }

    // Straight through, or queued while the host is inside a held call.
    tresult pass (const Call& call)
    {
        auto& holds = component_holds();
        IPtr<Vst::IComponentHandler> h;
        IPtr<Vst::IComponentHandler2> h2;
        {
            const std::lock_guard<std::mutex> outer (holds.lock);
            const std::lock_guard<std::mutex> guard (lock);
            if (depth > 0 || holds.depth > 0)
            {
                if (! cancelled)
                {
                    queue (call);
                    if (depth == 0)
                        wait_for_components (holds);
                }
                return kResultOk;
            }
            h = host;
            h2 = host2;
        }
        return send (call, h, h2);
    }

    // One restart with every flag asked for, one dirty mark (the last),
    // edits in their order.
    void queue (const Call& call)
    {
        for (auto& q : queued)
        {
            if (call.kind == Kind::restart && q.kind == Kind::restart)
            {
                q.flags |= call.flags;
                return;
            }
            if (call.kind == Kind::set_dirty && q.kind == Kind::set_dirty)
            {
                q.flags = call.flags;
                return;
            }
        }
        queued.push_back (call);
    }

    static tresult send (const Call& call, Vst::IComponentHandler* h, Vst::IComponentHandler2* h2)
    {
        switch (call.kind)
        {
            case Kind::begin_edit:   return h != nullptr ? h->beginEdit (call.id) : kResultFalse;
            case Kind::perform_edit: return h != nullptr ? h->performEdit (call.id, call.value) : kResultFalse;
            case Kind::end_edit:     return h != nullptr ? h->endEdit (call.id) : kResultFalse;
            case Kind::restart:      return h != nullptr ? h->restartComponent (call.flags) : kResultFalse;
            case Kind::set_dirty:    return h2 != nullptr ? h2->setDirty (call.flags != 0) : kResultFalse;
            case Kind::start_group:  return h2 != nullptr ? h2->startGroupEdit() : kResultFalse;
            case Kind::finish_group: return h2 != nullptr ? h2->finishGroupEdit() : kResultFalse;
        }
        return kResultFalse;
    }

    // Called with `scheduled` newly set, after the host's call returned.
    void schedule()
    {
        IPtr<Linux::IRunLoop> loop;
        {
            const std::lock_guard<std::mutex> guard (lock);
            loop = run_loop;
            if (loop != nullptr)
                timer_registered = true;
        }
        if (loop != nullptr)
        {
            addRef();   // held by the registration
            if (loop->registerTimer (this, timer_interval_ms) == kResultOk)
                return;
            {
                const std::lock_guard<std::mutex> guard (lock);
                timer_registered = false;
            }
            release();
        }

        // No run loop from the host: JUCE's message thread, which is the
        // host's UI thread once a view is open and JUCE's own thread before.
        IPtr<Handler_Proxy> self (this);
        juce::MessageManager::callAsync ([self] { self->deliver(); });
    }

    void deliver()
    {
        auto& holds = component_holds();
        std::vector<Call> calls;
        IPtr<Vst::IComponentHandler> h;
        IPtr<Vst::IComponentHandler2> h2;
        {
            const std::lock_guard<std::mutex> outer (holds.lock);
            const std::lock_guard<std::mutex> guard (lock);
            scheduled = false;
            // On JUCE's own thread this can come while the host is inside
            // another held call; its end schedules again.
            if (depth > 0 || cancelled)
                return;
            if (holds.depth > 0)
            {
                wait_for_components (holds);
                return;
            }
            calls.swap (queued);
            h = host;
            h2 = host2;
        }
        for (const auto& call : calls)
            send (call, h, h2);
    }

    static constexpr Linux::TimerInterval timer_interval_ms = 1;

    mutable std::mutex lock;
    IPtr<Vst::IComponentHandler> host;
    IPtr<Vst::IComponentHandler2> host2;
    IPtr<Linux::IRunLoop> run_loop;
    std::vector<Call> queued;
    int depth = 0;
    bool scheduled = false, timer_registered = false, cancelled = false;
    std::atomic<uint32> references { 1 };
};

// Marks a component's setState for as long as it lasts.
class Component_Hold
{
public:
    Component_Hold()
    {
        auto& holds = component_holds();
        const std::lock_guard<std::mutex> guard (holds.lock);
        ++holds.depth;
    }

    ~Component_Hold()
    {
        auto& holds = component_holds();
        std::vector<IPtr<Handler_Proxy>> waiting;
        {
            const std::lock_guard<std::mutex> guard (holds.lock);
            if (--holds.depth == 0)
                waiting.swap (holds.waiting);
        }
        for (auto& p : waiting)
            p->start_if_free();
    }

    Component_Hold (const Component_Hold&) = delete;
    Component_Hold& operator= (const Component_Hold&) = delete;
};

} // namespace Bundle

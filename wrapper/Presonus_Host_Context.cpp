/*
 * Passes track details from a VST3 host to the processor, and editor requests and gain reduction
 * back to the host. The host calls in through a reference-counted front object, which forwards
 * each call to the context as long as the processor exists. The context in turn reaches the host
 * by taking a reference to the stored component handler and asking it for the PreSonus provider
 * interfaces. Track changes are read on the calling thread and handed to the processor on the
 * message thread. A connection publishes the context to the processor, termination withdraws it,
 * and detach cuts the front object off for good.
 */
#include "wrapper/Presonus_Host_Context.h"

#include "processor/PluginProcessor.h"
#include "wrapper/Host_Context_Interface.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/vsttypes.h>
#include <juce_audio_processors/format_types/pslextensions/ipslcontextinfo.h>
#include <juce_audio_processors/format_types/pslextensions/ipslgainreduction.h>

#include <algorithm>
#include <iterator>
#include <thread>
#include <type_traits>


using Steinberg::kResultOk;
using Steinberg::kResultFalse;
using Steinberg::kNoInterface;
using Steinberg::FUnknownPrivate::iidEqual;

namespace
{
// JUCE's meter categories share this bit, so one mask finds parameters of every meter kind.
constexpr unsigned int METER_CATEGORY_BIT = 0x20000;
// Counted in UTF-16 units including the terminator; it matches the length of String128, so
// name_from_host can take either kind of buffer used below.
constexpr int NAME_CAPACITY = 128;

// The host's handler, whose reference the caller hands over, as interface
// I; null where the host has none or the handler lacks I.
template <typename I>
Steinberg::IPtr<I> handler_as (Steinberg::FUnknown* handler)
{
    // Adopts the caller's reference without adding one, so each return path gives it back, failed
    // queries included. Passing a borrowed pointer here would release it once too often.
    Steinberg::IPtr<Steinberg::FUnknown> h (handler, false);
    if (h == nullptr)
        return {};
    I* raw = nullptr;
    if (h->queryInterface (I::iid, (void**) &raw) != kResultOk || raw == nullptr)
        return {};
    // queryInterface has already added the reference for the result, hence adoption again.
    return Steinberg::IPtr<I> (raw, false);
}

// Runs `f` on JUCE's message thread and waits for it; false without one.
template <typename F>
bool on_message_thread (F&& f)
{
    // Asks for an existing manager without creating one, since a manager made here would belong to
    // whichever thread happened to call.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr)
        return false;
    // A direct call on the message thread itself; queueing and then waiting there would block the
    // thread that has to run the queue.
    if (mm->isThisTheMessageThread())
        return f();

    struct Call
    {
        std::remove_reference_t<F>* function;
        bool result;
    };
    // Can live on the stack because callFunctionOnMessageThread blocks until the function has run.
    // The result starts as false and stays so if the call could not be delivered.
    Call call { &f, false };
    mm->callFunctionOnMessageThread ([] (void* data) -> void* {
        auto& c = *static_cast<Call*> (data);
        c.result = (*c.function)();
        return nullptr;
    }, &call);
    return call.result;
}

// Host text may end in half a surrogate pair; keep the string well-formed.
juce::String name_from_host (Steinberg::Vst::TChar* text)
{
    // Forces a terminator into the last slot, for hosts that fill the whole buffer. It also keeps
    // the look-ahead at i + 1 in bounds: a high surrogate at index 126 sees the 0 at 127 and
    // becomes U+FFFD.
    text[NAME_CAPACITY - 1] = 0;
    for (int i = 0; i < NAME_CAPACITY - 1 && text[i] != 0; ++i)
    {
        const auto c = (unsigned int) text[i];
        if (c >= 0xd800 && c <= 0xdbff)
        {
            const auto next = (unsigned int) text[i + 1];
            if (next >= 0xdc00 && next <= 0xdfff)
                ++i;
            else
                text[i] = 0xfffd;
        }
        else if (c >= 0xdc00 && c <= 0xdfff)
        {
            // A low surrogate reached here has no high one before it, because valid pairs are
            // skipped as a unit above.
            text[i] = 0xfffd;
        }
    }
    static_assert (sizeof (Steinberg::Vst::TChar) == sizeof (juce::CharPointer_UTF16::CharType));
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

} // namespace

//==============================================================================
namespace Solvane
{
// What the host holds of us: the PreSonus controller interfaces and our
// private one. Reference counted on its own, because a host may keep these
// past the processor; from then on every call is answered as if no host
// context existed.
class Controller_Interfaces final : public Presonus::IContextInfoHandler,
                                    public Presonus::IContextInfoHandler2,
                                    public Presonus::IGainReductionInfo,
                                    public IHost_Context
{
public:
    explicit Controller_Interfaces (Presonus_Host_Context& c) : target (&c) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        // Every interface handed out carries a new reference, which the host must release.
        const auto answer = [&] (auto* interface) {
            addRef();
            *obj = interface;
            return kResultOk;
        };
        // Each base brings its own FUnknown, so the cast has to name one. Using the same base each
        // time gives hosts one stable pointer to compare for identity.
        if (iidEqual (iid, Steinberg::FUnknown::iid))
            return answer (static_cast<Steinberg::FUnknown*> (static_cast<Presonus::IContextInfoHandler*> (this)));
        if (iidEqual (iid, Presonus::IContextInfoHandler::iid))
            return answer (static_cast<Presonus::IContextInfoHandler*> (this));
        if (iidEqual (iid, Presonus::IContextInfoHandler2::iid))
            return answer (static_cast<Presonus::IContextInfoHandler2*> (this));
        if (iidEqual (iid, IHost_Context::iid))
            return answer (static_cast<IHost_Context*> (this));
        // Offered while the processor exists and has meter parameters; after cut, with_context
        // yields false and the query is refused.
        if (iidEqual (iid, Presonus::IGainReductionInfo::iid)
            && with_context ([] (Presonus_Host_Context& c) { return c.has_gain_reduction_meters(); }))
            return answer (static_cast<Presonus::IGainReductionInfo*> (this));
        *obj = nullptr;
        return kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }

    Steinberg::uint32 PLUGIN_API release() override
    {
        // The count is kept in a local because the members are gone after the delete.
        const auto left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    // IContextInfoHandler(2): the host's track changed.
    void PLUGIN_API notifyContextInfoChange() override
    {
        with_context ([] (Presonus_Host_Context& c) { c.notifyContextInfoChange(); return true; });
    }

    void PLUGIN_API notifyContextInfoChange (Steinberg::FIDString) override
    {
        // The ID of the changed value is ignored and the whole track is read again.
        notifyContextInfoChange();
    }

    double PLUGIN_API getGainReductionValueInDb() override
    {
        // Stays at 0 dB, meaning no reduction, when the processor is gone.
        double db = 0.0;
        with_context ([&db] (Presonus_Host_Context& c) { db = c.gain_reduction_db(); return true; });
        return db;
    }

    void PLUGIN_API set_component_handler (Steinberg::FUnknown* handler) override
    {
        with_context ([handler] (Presonus_Host_Context& c) { c.set_component_handler (handler); return true; });
    }

    void PLUGIN_API controller_terminating() override
    {
        with_context ([] (Presonus_Host_Context& c) { c.controller_terminating(); return true; });
    }

    Steinberg::tresult PLUGIN_API editor_notify() override
    {
        // The message thread is entered first and the context second. The other way round, this
        // call would count as a user while waiting for the message thread, and a detach running on
        // that thread would wait for it in turn, so neither could finish.
        return result (on_message_thread ([this] {
            return with_modifier ([] (PresonusHostContextModifier& m) { m.notifyContextInfoChange(); return true; });
        }));
    }

    Steinberg::tresult PLUGIN_API editor_get_value (Steinberg::FIDString id, Steinberg::int32& value) override
    {
        if (id == nullptr)
            return Steinberg::kInvalidArgument;
        // The caller's value is written on success alone, so a refused read leaves it as it was.
        int v = 0;
        const bool ok = on_message_thread ([&] {
            return with_modifier ([&] (PresonusHostContextModifier& m) { return m.getContextInfoValue (v, juce::String::fromUTF8 (id)); });
        });
        if (ok)
            value = v;
        return result (ok);
    }

    Steinberg::tresult PLUGIN_API editor_set_value (Steinberg::FIDString id, Steinberg::int32 value) override
    {
        if (id == nullptr)
            return Steinberg::kInvalidArgument;
        return result (on_message_thread ([&] {
            return with_modifier ([&] (PresonusHostContextModifier& m) { return m.setContextInfoValue (juce::String::fromUTF8 (id), value); });
        }));
    }

    Steinberg::tresult PLUGIN_API get_track (Track_Snapshot& track) override
    {
        return result (on_message_thread ([&] {
            return with_context ([&] (Presonus_Host_Context& c) {
                auto& p = c.processor;
                const auto& info = p.processor_info;
                // Clears the whole record first, so the unused tail of the name is zero. When the
                // context has been cut off this is not reached and the caller's record stays
                // untouched.
                track = {};
                const auto utf16 = info.track_name.toUTF16();
                const auto n = juce::jmin ((int) utf16.length(), (int) std::size (track.name) - 1);
                std::copy (utf16.getAddress(), utf16.getAddress() + n, track.name);
                track.name[n] = 0;
                track.colour = info.track_colour.getARGB();
                track.mute = info.track_mute ? 1 : 0;
                track.solo = info.track_solo ? 1 : 0;
                track.index = info.track_index;
                track.any_instance_soloed = p.communication_module->any_instance_soloed ? 1 : 0;
                // Can be 0 while the other fields are still filled: after controller_terminating
                // the processor holds no modifier, yet the context itself can still be reached.
                track.has_modifier = p.get_presonus_host_context_modifier() != nullptr ? 1 : 0;
                return true;
            });
        }));
    }

    // Runs `f` on the context unless it has been cut off; the context cannot
    // go away while `f` runs.
    template <typename F>
    bool with_context (F&& f)
    {
        // The count must go up before target is read. Then cut either sees this user and waits, or
        // has already stored null and the load finds nothing. Reading target first would leave a
        // gap in which the context could be destroyed.
        users.fetch_add (1);
        bool done = false;
        if (auto* c = target.load())
            done = f (*c);
        users.fetch_sub (1);
        return done;
    }

    // Called when the processor goes; returns once no call is using it.
    void cut() noexcept
    {
        // Null is stored before the wait, so later callers find nothing and the count can drain.
        // Must not be called from inside a with_context function, whose own count would keep the
        // loop spinning forever.
        target.store (nullptr);
        while (users.load() != 0)
            std::this_thread::yield();
    }

private:
    // Private, so that the object ends through release and cannot be deleted by an owner while a
    // host still holds a reference.
    ~Controller_Interfaces() = default;

    static Steinberg::tresult result (bool ok) { return ok ? kResultOk : kResultFalse; }

    // What the editor does: go through the processor's pointer, which is
    // null while no controller is connected.
    template <typename F>
    bool with_modifier (F&& f)
    {
        return with_context ([&] (Presonus_Host_Context& c) {
            auto* m = c.processor.get_presonus_host_context_modifier();
            return m != nullptr && f (*m);
        });
    }

    // Starts at 1 for the reference the context holds in its interfaces member and gives up in
    // detach.
    std::atomic<Steinberg::uint32> references { 1 };
    std::atomic<Presonus_Host_Context*> target;
    // Calls currently inside with_context, including those that found no target.
    std::atomic<int> users { 0 };
};

} // namespace Solvane

//==============================================================================
std::optional<juce::Colour> colour_from_host (std::int32_t value, Host_Colour_Order order)
{
    // Worked values: in Ardour order 0x336699ff shifts to 0x00336699 and becomes opaque
    // 0xff336699, the low byte dropped. In PreSonus order 0xff332211 keeps 0xff002200, 0x11 moves
    // up and 0x33 moves down, giving 0xff112233.
    const auto v = (juce::uint32) value;
    if (order == Host_Colour_Order::ardour)
    {
        // Ardour's track colours are opaque; 0 is its "no colour".
        if (v == 0)
            return std::nullopt;
        return juce::Colour (0xff000000u | (v >> 8));
    }
    // Lowest and third bytes swapped, read as ARGB.
    return juce::Colour ((v & 0xff00ff00u) | ((v & 0xffu) << 16) | ((v >> 16) & 0xffu));
}

Host_Colour_Order colour_order_of_host (const juce::String& host_name)
{
    // A name of blanks alone is not empty, so it skips JUCE's detection and ends as presonus
    // below. The match is on the start of the name, so text after "Ardour" does not matter.
    if (host_name.isEmpty())
        return juce::PluginHostType().isArdour() ? Host_Colour_Order::ardour : Host_Colour_Order::presonus;
    return host_name.trim().startsWithIgnoreCase ("Ardour") ? Host_Colour_Order::ardour : Host_Colour_Order::presonus;
}

PresonusHostContextModifier* host_context_modifier (const Processor_Info& info)
{
    // Yields null both for a record without a processor and for one whose processor is of another
    // type.
    auto* p = dynamic_cast<SolvaneAudioProcessor*> (info.processor);
    return p != nullptr ? p->get_presonus_host_context_modifier() : nullptr;
}

Presonus_Host_Context::Presonus_Host_Context (SolvaneAudioProcessor& owner)
    : processor (owner),
      interfaces (new Solvane::Controller_Interfaces (*this))
{
    // Runs once, so the owner's parameters must all be registered before this object is built; a
    // meter added later would not be noticed and the gain reduction interface would stay refused.
    for (auto* p : owner.getParameters())
        if (((unsigned int) p->getCategory() & METER_CATEGORY_BIT) != 0)
            has_meters = true;

    auto& state = owner.parameter_state;
    // getRawParameterValue returns null for an unknown ID, which gain_reduction_db allows for. The
    // pointers lead into parameter_state, which therefore has to outlive their use.
    bypass = state.getRawParameterValue ("bypass");
    comp_enabled = state.getRawParameterValue ("compenabled");
    gate_enabled = state.getRawParameterValue ("gateenabled");
    comp_listen = state.getRawParameterValue ("compsc_eq_listen_enabled");
    gate_listen = state.getRawParameterValue ("gatesc_eq_listen_enabled");
}

Presonus_Host_Context::~Presonus_Host_Context()
{
    // Harmless after an earlier detach: interfaces is null by then and there is no handler left to
    // release.
    detach();
}

void Presonus_Host_Context::detach() noexcept
{
    // The editor's route is closed first, then the host's. The handler is dropped last, after cut
    // has waited for calls in flight, since a set_component_handler still running could otherwise
    // store a new one behind it.
    processor.set_presonus_host_context_modifier (nullptr);
    connected.store (false);
    if (interfaces != nullptr)
    {
        interfaces->cut();
        interfaces->release();
        interfaces = nullptr;
    }
    replace_handler (nullptr);
}

Steinberg::FUnknown* Presonus_Host_Context::take_handler() const
{
    // The reference is added under the lock; otherwise replace_handler could release the last one
    // between the read and the addRef.
    const juce::SpinLock::ScopedLockType sl (handler_lock);
    if (handler != nullptr)
        handler->addRef();
    return handler;
}

void Presonus_Host_Context::replace_handler (Steinberg::FUnknown* new_handler)
{
    // Added before the old reference goes, so setting the same handler again cannot destroy it
    // midway.
    if (new_handler != nullptr)
        new_handler->addRef();
    Steinberg::FUnknown* old = nullptr;
    {
        const juce::SpinLock::ScopedLockType sl (handler_lock);
        old = handler;
        handler = new_handler;
    }
    // Released outside the lock: the host's release may call back into us.
    if (old != nullptr)
        old->release();
}

void Presonus_Host_Context::controller_connected (Steinberg::FUnknown* new_handler)
{
    // After detach a connection is ignored, so no handler is stored that nobody would release.
    if (interfaces == nullptr)
        return;
    // The handler is in place before the context is marked connected and published, so an editor
    // call through the new pointer already finds it.
    replace_handler (new_handler);
    connected.store (true);
    processor.set_presonus_host_context_modifier (this);
}

void Presonus_Host_Context::set_component_handler (Steinberg::FUnknown* new_handler)
{
    // A handler arriving outside a connection is dropped; controller_connected brings its own.
    if (connected.load())
        replace_handler (new_handler);
}

void Presonus_Host_Context::controller_terminating()
{
    // The editor must not reach the controller's host through us any more.
    processor.set_presonus_host_context_modifier (nullptr);
    // The front object is kept, so a later controller_connected can bring this context back to
    // life.
    connected.store (false);
    replace_handler (nullptr);
}

void Presonus_Host_Context::set_host_application (Steinberg::FUnknown* context)
{
    juce::String name;
    Steinberg::Vst::IHostApplication* app = nullptr;
    if (context != nullptr && context->queryInterface (Steinberg::Vst::IHostApplication::iid, (void**) &app) == kResultOk && app != nullptr)
    {
        Steinberg::Vst::String128 text {};
        if (app->getName (text) == kResultOk)
            name = name_from_host (text);
        app->release();
    }
    // Without a context, an application interface or a successful getName the name is empty, and
    // colour_order_of_host falls back on JUCE's detection.
    colour_order.store (colour_order_of_host (name));
}

int32_t Presonus_Host_Context::query_interface (const Steinberg::TUID iid, void** obj)
{
    *obj = nullptr;
    // JUCE answers FUnknown itself; everything else goes to our object.
    if (interfaces == nullptr || iidEqual (iid, Steinberg::FUnknown::iid))
        return kNoInterface;
    return interfaces->queryInterface (iid, obj);
}

void Presonus_Host_Context::notifyContextInfoChange()
{
    if (! connected.load())
        return;

    // The provider holds its own reference for the whole read, even if the host replaces the
    // handler meanwhile.
    const auto provider = handler_as<Presonus::IContextInfoProvider> (take_handler());
    if (provider == nullptr)
        return;

    Track_Properties track;
    // Set by any successful answer. Each value is asked for separately, so a host supporting just
    // some of them still gets those through.
    bool any = false;
    Steinberg::int32 value = 0;

    // Live's colour values are not usable.
    if (! juce::PluginHostType().isAbletonLive()
        && provider->getContextInfoValue (value, Presonus::ContextInfo::kColor) == kResultOk)
    {
        track.colour = colour_from_host (value, colour_order.load());
        any = true;
    }

    Steinberg::Vst::TChar name[NAME_CAPACITY] {};
    if (provider->getContextInfoString (name, NAME_CAPACITY, Presonus::ContextInfo::kName) == kResultOk)
    {
        track.name = name_from_host (name);
        any = true;
    }

    if (provider->getContextInfoValue (value, Presonus::ContextInfo::kSolo) == kResultOk)
    {
        track.solo = value != 0;
        any = true;
    }
    if (provider->getContextInfoValue (value, Presonus::ContextInfo::kMute) == kResultOk)
    {
        track.mute = value != 0;
        any = true;
    }
    if (provider->getContextInfoValue (value, Presonus::ContextInfo::kIndex) == kResultOk)
    {
        track.index = (int) value;
        any = true;
    }

    // A host that answered nothing must not overwrite what the processor already knows.
    if (! any)
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        processor.update_track_properties (track);
        return;
    }

    // The posted call holds our interfaces, not the processor: if the
    // processor is gone when it runs, the call finds nothing and is dropped.
    Steinberg::IPtr<Solvane::Controller_Interfaces> keep (interfaces);
    juce::MessageManager::callAsync ([keep, track] {
        keep->with_context ([&track] (Presonus_Host_Context& c) {
            c.processor.update_track_properties (track);
            return true;
        });
    });
}

bool Presonus_Host_Context::getContextInfoValue (int& value, const juce::String& id)
{
    // No check of connected is needed: termination clears the handler, and a null handler gives a
    // null provider.
    const auto provider = handler_as<Presonus::IContextInfoProvider2> (take_handler());
    if (provider == nullptr)
        return false;

    Steinberg::int32 v = 0;
    if (provider->getContextInfoValue (v, id.toRawUTF8()) != kResultOk)
        return false;
    value = (int) v;
    return true;
}

bool Presonus_Host_Context::setContextInfoValue (const juce::String& id, int value)
{
    const auto provider = handler_as<Presonus::IContextInfoProvider2> (take_handler());
    if (provider == nullptr)
        return false;
    return provider->setContextInfoValue (id.toRawUTF8(), (Steinberg::int32) value) == kResultOk;
}

double Presonus_Host_Context::gain_reduction_db() const noexcept
{
    // The meters keep their last values while a module or the whole chain
    // does not run, so only running modules count.
    if (bypass == nullptr || bypass->load() < 0.5f)
        return 0.0;

    const auto& info = processor.processor_info;
    double total = 0.0;
    const auto add = [&total] (const std::atomic<float>* enabled, const std::atomic<float>* listen, const Stereo_Level& meter) {
        if (enabled == nullptr || enabled->load() < 0.5f)
            return;
        // Listening to the side-chain applies no gain.
        if (listen != nullptr && listen->load() >= 0.5f)
            return;
        // The lower of the two readings counts, as the deeper reduction. With the compressor at -3
        // and -5 and the gate at -2 and -1, the total is -5 + -2 = -7 dB. Readings of 0 or above
        // add nothing.
        const float db = std::min (meter.get (0), meter.get (1));
        if (db < 0.0f)
            total += (double) db;
    };
    add (comp_enabled, comp_listen, info.comp_gain_reduction_db);
    add (gate_enabled, gate_listen, info.gate_gain_reduction_db);
    // Limits the report to the range -100 to 0 dB, however deep the two reductions add up.
    return std::max (total, -100.0);
}

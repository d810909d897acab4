// The bundle's factory: JUCE's own (built with its entry point renamed to
// juce_vst3_GetPluginFactory), with every edit controller it makes wrapped
// thinly. JUCE hands the host's component handler to the processor only when
// controller and component get connected and says nothing when the
// controller terminates; the wrapper passes both on, so that the host context
// works whichever order the host sets the handler and connects in, and the
// processor never keeps a terminated controller's host.
//
// The wrapper also stands between JUCE and the host's component handler.
// JUCE calls the host back from inside the host's own calls (setComponentState
// ends with restartComponent; a state that changes the latency restarts from
// inside the component's setState), which hosts that lock around their state
// loads cannot take (Ardour 7 freezes); what arrives then is held and passed
// on from the host's run loop once the host's call has returned. The
// component is wrapped only to mark its setState.
//
// Only built into the bundle: it needs JUCE's client wrapper beside it.
#include "wrapper/Host_Context_Interface.h"
#include "wrapper/vst3_bundle/Handler_Proxy.h"

#include <juce_events/juce_events.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

// Puts thin wrappers between the host and JUCE's factory, component and controller.
// GetPluginFactory hands out one shared Plugin_Factory, whose createInstance recognises two class
// IDs and returns the new JUCE object inside a Controller_Wrapper or Component_Wrapper; other IDs
// go straight to JUCE. The controller wrapper owns the Handler_Proxy for the host's current
// handler and marks three host calls with a Hold, while the component wrapper marks setState
// through the process-wide Component_Hold. Either mark makes the proxy queue what JUCE calls until
// the host's call is over. Each wrapper counts its own references and holds one on its inner
// object.
extern "C" Steinberg::IPluginFactory* PLUGIN_API juce_vst3_GetPluginFactory();

// JUCE's wrapper defines the run loop's ID but not the timer handler's.
namespace Steinberg::Linux
{
// Handler_Proxy::queryInterface compares against this ID, so the binary needs one definition of it
// to link, and a run loop that queries the proxy for the timer interface gets its answer through
// it.
DEF_CLASS_IID (ITimerHandler)
}

namespace
{
using namespace Steinberg;
using FUnknownPrivate::iidEqual;
using namespace Bundle;

// JUCE's component asks the controller the host connects it to for JUCE's
// own controller class, by this private ID, to reach it directly.
const TUID juce_controller_class_iid = INLINE_UID (0xABCDEF01, 0x1234ABCD, JucePlugin_ManufacturerCode, JucePlugin_PluginCode);

//==============================================================================
// Answers itself for every interface of JUCE's controller that leads to
// initialize and terminate, so that none of them skips what we add there.
class Controller_Wrapper final : public Vst::IEditController,
                                 public Vst::IEditController2,
                                 public Vst::IConnectionPoint,
                                 public Vst::IMidiMapping,
                                 public Vst::IUnitInfo,
                                 public Vst::ChannelContext::IInfoListener
{
public:
    // Takes over the caller's reference.
    explicit Controller_Wrapper (Vst::IEditController* controller)
        : inner (controller, false),
          inner2 (query<Vst::IEditController2> (controller)),
          inner_connection (query<Vst::IConnectionPoint> (controller)),
          inner_midi (query<Vst::IMidiMapping> (controller)),
          inner_units (query<Vst::IUnitInfo> (controller)),
          inner_channel (query<Vst::ChannelContext::IInfoListener> (controller))
    {}

    // Interfaces are answered in three ways: by the wrapper itself, by the inner controller for
    // JUCE's private class ID, and by the inner controller after a check for the rest. An
    // interface added to this class needs its own branch here, or the query falls through to the
    // inner controller.
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        // FUnknown and IPluginBase are reachable through several bases, so both are answered by
        // way of IEditController. FUnknown must give the same pointer on every query, because
        // hosts compare it to tell whether two interfaces belong to one object.
        if (iidEqual (iid, Vst::IEditController::iid) || iidEqual (iid, IPluginBase::iid) || iidEqual (iid, FUnknown::iid))
            return answer (static_cast<Vst::IEditController*> (this), obj);
        if (iidEqual (iid, Vst::IEditController2::iid))
            return answer_if (inner2, static_cast<Vst::IEditController2*> (this), obj);
        if (iidEqual (iid, Vst::IConnectionPoint::iid))
            return answer_if (inner_connection, static_cast<Vst::IConnectionPoint*> (this), obj);
        if (iidEqual (iid, Vst::IMidiMapping::iid))
            return answer_if (inner_midi, static_cast<Vst::IMidiMapping*> (this), obj);
        if (iidEqual (iid, Vst::IUnitInfo::iid))
            return answer_if (inner_units, static_cast<Vst::IUnitInfo*> (this), obj);
        if (iidEqual (iid, Vst::ChannelContext::IInfoListener::iid))
            return answer_if (inner_channel, static_cast<Vst::ChannelContext::IInfoListener*> (this), obj);

        // JUCE's component connects straight to JUCE's controller.
        if (std::memcmp (iid, juce_controller_class_iid, sizeof (TUID)) == 0)
            return inner->queryInterface (iid, obj);

        // Anything else JUCE's controller answers (the PreSonus interfaces,
        // ours) is handed out only when it cannot lead back to the inner
        // controller's terminate.
        *obj = nullptr;
        // A successful query leaves us holding one reference in `found`: it passes to the caller
        // with the pointer, or is released when the interface is refused.
        FUnknown* found = nullptr;
        if (inner->queryInterface (iid, (void**) &found) != kResultOk || found == nullptr)
            return kNoInterface;
        // The temporary from this query drops its own reference at the end of the condition, so
        // one release below balances the count.
        if (query<IPluginBase> (found) != nullptr)
        {
            found->release();
            return kNoInterface;
        }
        *obj = found;
        return kResultOk;
    }

    uint32 PLUGIN_API addRef() override { return ++references; }

    uint32 PLUGIN_API release() override
    {
        // The count is copied to a local because `references` no longer exists once the object has
        // deleted itself.
        const auto left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    tresult PLUGIN_API initialize (FUnknown* context) override
    {
        // Cleared again so that a controller initialized a second time after terminate gives its
        // notice a second time too.
        terminated = false;
        // Kept as the fallback for setComponentHandler. It stays null when the context is null or
        // offers no run loop, and the proxy then delivers through JUCE's message thread.
        host_run_loop = query<Linux::IRunLoop> (context);
        return inner->initialize (context);
    }

    tresult PLUGIN_API terminate() override
    {
        // A repeated terminate still reaches JUCE's controller, but the processor is told once per
        // initialize.
        if (! terminated)
        {
            // The processor is told first, while the inner controller is still running and can
            // lead to it, and before the proxy is cancelled. After inner->terminate the query in
            // tell_processor could no longer be relied on to find the processor.
            tell_processor ([] (Solvane::IHost_Context& c) { c.controller_terminating(); });
            terminated = true;
            drop_proxy();
            host_run_loop = nullptr;
        }
        return inner->terminate();
    }

    // Wraps the host's handler in a Handler_Proxy, or takes null to remove it, and gives the same
    // pointer to JUCE's controller and to the processor. Neither is given the host's own handler,
    // since calls made on that directly would escape the holding.
    tresult PLUGIN_API setComponentHandler (Vst::IComponentHandler* handler) override
    {
        IPtr<Handler_Proxy> next;
        if (handler != nullptr)
        {
            // The same handler set again keeps its proxy. A new one would mean cancelling the old,
            // which throws away what it has queued: a restart held back during a state load would
            // never reach the host.
            if (proxy != nullptr && proxy->wraps (handler))
                next = proxy;
            else
            {
                // Ardour offers its run loop through the handler.
                auto loop = query<Linux::IRunLoop> (handler);
                // The handler's own run loop comes first; the one found in initialize serves when
                // the handler has none. Both can be null.
                if (loop == nullptr)
                    loop = host_run_loop;
                // A new proxy starts with a count of one, and `false` makes the pointer take over
                // that reference instead of adding a second that nobody would release.
                next = IPtr<Handler_Proxy> (new Handler_Proxy (handler, std::move (loop)), false);
            }
        }
        // For a different handler or null, the old proxy is cancelled before the new one is in
        // use, so nothing queued for the former handler is delivered after the change.
        if (next != proxy)
            drop_proxy();
        proxy = next;

        // Null when the host passed null, which clears the handler in both places below. `next`
        // and `proxy` keep the object alive during the two calls.
        Vst::IComponentHandler* given = next.get();
        const auto result = inner->setComponentHandler (given);
        // Before the connection this finds no processor; JUCE then hands the
        // handler over itself when it connects.
        tell_processor ([given] (Solvane::IHost_Context& c) { c.set_component_handler (given); });
        // The host gets the answer of JUCE's controller; whether a processor was found does not
        // affect it.
        return result;
    }

    // Example: the Hold raises the proxy's depth from 0 to 1, JUCE calls restartComponent, and the
    // proxy queues it and answers kResultOk at once. When the Hold ends, the depth is back at 0
    // and delivery is scheduled. Two restarts with flags 4 and 8 arrive at the host as one with
    // 12.
    tresult PLUGIN_API setComponentState (IBStream* state) override
    {
        // The Hold must be a named local so that it lasts until the inner call has returned. It
        // keeps its own reference to the proxy, so leaving works even if the handler is replaced
        // meanwhile, and it does nothing when there is no proxy.
        const Handler_Proxy::Hold hold (proxy.get());
        return inner->setComponentState (state);
    }

    tresult PLUGIN_API setState (IBStream* state) override
    {
        // The controller's own state is held in the same way as the component's state above; the
        // two calls may nest, since the proxy counts its depth.
        const Handler_Proxy::Hold hold (proxy.get());
        return inner->setState (state);
    }

    tresult PLUGIN_API setParamNormalized (Vst::ParamID id, Vst::ParamValue value) override
    {
        // Edits that JUCE reports in answer to a value set by the host are queued in order: begin,
        // perform and end stay three separate calls, unlike restarts, which merge.
        const Handler_Proxy::Hold hold (proxy.get());
        return inner->setParamNormalized (id, value);
    }

    // The calls from here on carry no Hold, so what JUCE calls on the handler meanwhile goes
    // straight to the host unless another marked call is running. A forwarded call that turns out
    // to call back during a host's state load needs a Hold like those above.
    tresult PLUGIN_API getState (IBStream* state) override { return inner->getState (state); }
    int32 PLUGIN_API getParameterCount() override { return inner->getParameterCount(); }
    tresult PLUGIN_API getParameterInfo (int32 index, Vst::ParameterInfo& info) override { return inner->getParameterInfo (index, info); }

    tresult PLUGIN_API getParamStringByValue (Vst::ParamID id, Vst::ParamValue value, Vst::String128 text) override
    {
        return inner->getParamStringByValue (id, value, text);
    }

    tresult PLUGIN_API getParamValueByString (Vst::ParamID id, Vst::TChar* text, Vst::ParamValue& value) override
    {
        return inner->getParamValueByString (id, text, value);
    }

    Vst::ParamValue PLUGIN_API normalizedParamToPlain (Vst::ParamID id, Vst::ParamValue value) override { return inner->normalizedParamToPlain (id, value); }
    Vst::ParamValue PLUGIN_API plainParamToNormalized (Vst::ParamID id, Vst::ParamValue value) override { return inner->plainParamToNormalized (id, value); }
    Vst::ParamValue PLUGIN_API getParamNormalized (Vst::ParamID id) override { return inner->getParamNormalized (id); }
    IPlugView* PLUGIN_API createView (FIDString name) override { return inner->createView (name); }

    // IEditController2
    tresult PLUGIN_API setKnobMode (Vst::KnobMode mode) override { return inner2->setKnobMode (mode); }
    tresult PLUGIN_API openHelp (TBool only_check) override { return inner2->openHelp (only_check); }
    tresult PLUGIN_API openAboutBox (TBool only_check) override { return inner2->openAboutBox (only_check); }

    // IConnectionPoint
    tresult PLUGIN_API connect (Vst::IConnectionPoint* other) override { return inner_connection->connect (other); }
    tresult PLUGIN_API disconnect (Vst::IConnectionPoint* other) override { return inner_connection->disconnect (other); }
    tresult PLUGIN_API notify (Vst::IMessage* message) override { return inner_connection->notify (message); }

    // IMidiMapping
    tresult PLUGIN_API getMidiControllerAssignment (int32 bus, int16 channel, Vst::CtrlNumber number, Vst::ParamID& id) override
    {
        return inner_midi->getMidiControllerAssignment (bus, channel, number, id);
    }

    // IUnitInfo
    int32 PLUGIN_API getUnitCount() override { return inner_units->getUnitCount(); }
    tresult PLUGIN_API getUnitInfo (int32 index, Vst::UnitInfo& info) override { return inner_units->getUnitInfo (index, info); }
    int32 PLUGIN_API getProgramListCount() override { return inner_units->getProgramListCount(); }
    tresult PLUGIN_API getProgramListInfo (int32 index, Vst::ProgramListInfo& info) override { return inner_units->getProgramListInfo (index, info); }
    tresult PLUGIN_API getProgramName (Vst::ProgramListID list, int32 program, Vst::String128 name) override
    {
        return inner_units->getProgramName (list, program, name);
    }
    tresult PLUGIN_API getProgramInfo (Vst::ProgramListID list, int32 program, Vst::CString attribute, Vst::String128 value) override
    {
        return inner_units->getProgramInfo (list, program, attribute, value);
    }
    tresult PLUGIN_API hasProgramPitchNames (Vst::ProgramListID list, int32 program) override { return inner_units->hasProgramPitchNames (list, program); }
    tresult PLUGIN_API getProgramPitchName (Vst::ProgramListID list, int32 program, int16 pitch, Vst::String128 name) override
    {
        return inner_units->getProgramPitchName (list, program, pitch, name);
    }
    Vst::UnitID PLUGIN_API getSelectedUnit() override { return inner_units->getSelectedUnit(); }
    tresult PLUGIN_API selectUnit (Vst::UnitID unit) override { return inner_units->selectUnit (unit); }
    tresult PLUGIN_API getUnitByBus (Vst::MediaType type, Vst::BusDirection direction, int32 bus, int32 channel, Vst::UnitID& unit) override
    {
        return inner_units->getUnitByBus (type, direction, bus, channel, unit);
    }
    tresult PLUGIN_API setUnitProgramData (int32 list_or_unit, int32 program, IBStream* data) override
    {
        return inner_units->setUnitProgramData (list_or_unit, program, data);
    }

    // ChannelContext::IInfoListener
    tresult PLUGIN_API setChannelContextInfos (Vst::IAttributeList* list) override { return inner_channel->setChannelContextInfos (list); }

private:
    // Runs while `inner` is still held, since members are released after this body, so the
    // processor can still be reached. After a proper terminate no second notice is sent.
    ~Controller_Wrapper()
    {
        // A host that releases the controller without terminating it.
        if (! terminated)
            tell_processor ([] (Solvane::IHost_Context& c) { c.controller_terminating(); });
        drop_proxy();
    }

    // The reference is counted on the wrapper, not on the inner controller: the wrapper's one
    // reference keeps the inner object alive for as long as the host holds any of the wrapper's
    // interfaces.
    template <typename I>
    tresult answer (I* interface, void** obj)
    {
        addRef();
        *obj = interface;
        return kResultOk;
    }

    // Offers an optional interface just when JUCE's controller has it. The forwarding methods of
    // these interfaces use their inner pointer without a check and depend on this.
    template <typename Inner, typename I>
    tresult answer_if (const IPtr<Inner>& has, I* interface, void** obj)
    {
        if (has != nullptr)
            return answer (interface, obj);
        *obj = nullptr;
        return kNoInterface;
    }

    // Cancels before letting go, because a timer registration or a queued message holds a
    // reference of its own: the proxy can outlive this pointer and would otherwise still deliver
    // to the host. Does nothing when there is no proxy, so it may be called repeatedly.
    void drop_proxy()
    {
        if (proxy != nullptr)
            proxy->cancel();
        proxy = nullptr;
    }

    // The processor answers our private interface through JUCE's controller
    // while the two are connected.
    template <typename F>
    void tell_processor (F&& f)
    {
        // The query's reference is released right after `f` has run, so `f` must not keep the
        // pointer.
        Solvane::IHost_Context* context = nullptr;
        if (inner->queryInterface (Solvane::IHost_Context::iid, (void**) &context) == kResultOk && context != nullptr)
        {
            f (*context);
            context->release();
        }
    }

    IPtr<Vst::IEditController> inner;
    // This pointer and the four below are queried once, in the constructor, and may be null. Null
    // means the interface is refused in queryInterface, so its forwarding methods are not reached
    // through it.
    IPtr<Vst::IEditController2> inner2;
    IPtr<Vst::IConnectionPoint> inner_connection;
    IPtr<Vst::IMidiMapping> inner_midi;
    IPtr<Vst::IUnitInfo> inner_units;
    IPtr<Vst::ChannelContext::IInfoListener> inner_channel;
    // The proxy around the host's current handler; null before one is set, after the host sets
    // null, and after terminate.
    IPtr<Handler_Proxy> proxy;
    IPtr<Linux::IRunLoop> host_run_loop;
    // The first reference belongs to create_wrapped, which gives it up once the host has its own.
    std::atomic<uint32> references { 1 };
    // Also false before the first initialize, so a controller released without ever being
    // initialized still sends its notice.
    bool terminated = false;
};

//==============================================================================
// JUCE's component, with its setState marked. It adds nothing to initialize
// or terminate, so its other interfaces are JUCE's own.
class Component_Wrapper final : public Vst::IComponent
{
public:
    // Takes over the caller's reference.
    explicit Component_Wrapper (Vst::IComponent* component) : inner (component, false) {}

    // The wrapper answers for the component interface and its bases, which is what leads to the
    // marked setState. Others, such as the audio processor, come from JUCE's object with JUCE's
    // reference count, and calls on them do not pass through here.
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (iidEqual (iid, Vst::IComponent::iid) || iidEqual (iid, IPluginBase::iid) || iidEqual (iid, FUnknown::iid))
        {
            addRef();
            *obj = static_cast<Vst::IComponent*> (this);
            return kResultOk;
        }
        return inner->queryInterface (iid, obj);
    }

    uint32 PLUGIN_API addRef() override { return ++references; }

    uint32 PLUGIN_API release() override
    {
        const auto left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    tresult PLUGIN_API initialize (FUnknown* context) override { return inner->initialize (context); }
    tresult PLUGIN_API terminate() override { return inner->terminate(); }
    tresult PLUGIN_API getControllerClassId (TUID id) override { return inner->getControllerClassId (id); }
    tresult PLUGIN_API setIoMode (Vst::IoMode mode) override { return inner->setIoMode (mode); }
    int32 PLUGIN_API getBusCount (Vst::MediaType type, Vst::BusDirection direction) override { return inner->getBusCount (type, direction); }

    tresult PLUGIN_API getBusInfo (Vst::MediaType type, Vst::BusDirection direction, int32 index, Vst::BusInfo& bus) override
    {
        return inner->getBusInfo (type, direction, index, bus);
    }

    tresult PLUGIN_API getRoutingInfo (Vst::RoutingInfo& in, Vst::RoutingInfo& out) override { return inner->getRoutingInfo (in, out); }

    tresult PLUGIN_API activateBus (Vst::MediaType type, Vst::BusDirection direction, int32 index, TBool state) override
    {
        return inner->activateBus (type, direction, index, state);
    }

    tresult PLUGIN_API setActive (TBool state) override { return inner->setActive (state); }

    // A state that changes the latency has JUCE call restartComponent from in
    // here, on the host's UI thread while an editor is open.
    tresult PLUGIN_API setState (IBStream* state) override
    {
        // Counted for the whole process, not per component. With two setState calls running the
        // depth is 2; the first to end leaves 1 and handlers keep queuing, and the second brings
        // it to 0 and starts delivery for each proxy that queued meanwhile.
        const Component_Hold hold;
        return inner->setState (state);
    }

    tresult PLUGIN_API getState (IBStream* state) override { return inner->getState (state); }

private:
    ~Component_Wrapper() = default;

    IPtr<Vst::IComponent> inner;
    std::atomic<uint32> references { 1 };
};

class Plugin_Factory;
// Does not own a reference: the hosts' references keep the factory alive, and release clears this
// pointer when the last one goes.
Plugin_Factory* global_factory = nullptr;
// Guards the pointer together with the drop of the count to zero, so GetPluginFactory cannot pick
// up a factory that is being deleted.
std::mutex global_factory_lock;

// Passes class listings through and wraps what createInstance makes for the two IDs noted in the
// constructor. It remembers one controller class and one component class, which fits a bundle with
// a single plug-in.
class Plugin_Factory final : public IPluginFactory3
{
public:
    // Takes over the caller's reference to JUCE's factory.
    explicit Plugin_Factory (IPluginFactory* factory)
        : inner (factory, false),
          inner2 (FUnknownPtr<IPluginFactory2> (factory)),
          inner3 (FUnknownPtr<IPluginFactory3> (factory))
    {
        // The IDs are read from JUCE's own class list by category, so they need not be repeated
        // here and follow whatever JUCE registers.
        const auto n = inner->countClasses();
        for (int32 i = 0; i < n; ++i)
        {
            PClassInfo info {};
            if (inner->getClassInfo (i, &info) == kResultOk
                && std::strncmp (info.category, kVstComponentControllerClass, PClassInfo::kCategorySize) == 0)
            {
                // A class ID is sixteen raw bytes that may contain zeros, so it is copied and
                // compared by size, never as a string.
                std::memcpy (controller_cid, info.cid, sizeof (TUID));
                has_controller_class = true;
            }
            if (inner->getClassInfo (i, &info) == kResultOk
                && std::strncmp (info.category, kVstAudioEffectClass, PClassInfo::kCategorySize) == 0)
            {
                std::memcpy (component_cid, info.cid, sizeof (TUID));
                has_component_class = true;
            }
        }
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        // The newer factory interfaces are offered only if JUCE's factory has them. A host that is
        // refused version 3 can ask for version 2 and then the base interface.
        FUnknown* answer = nullptr;
        if (iidEqual (iid, IPluginFactory3::iid) && inner3 != nullptr)
            answer = static_cast<IPluginFactory3*> (this);
        else if (iidEqual (iid, IPluginFactory2::iid) && inner2 != nullptr)
            answer = static_cast<IPluginFactory2*> (this);
        else if (iidEqual (iid, IPluginFactory::iid) || iidEqual (iid, FUnknown::iid))
            answer = static_cast<IPluginFactory*> (this);

        *obj = answer;
        if (answer == nullptr)
            return kNoInterface;
        addRef();
        return kResultOk;
    }

    // Takes no lock: the caller already holds a reference or, in GetPluginFactory, the lock
    // itself, which is not recursive and would deadlock if taken again here.
    uint32 PLUGIN_API addRef() override { return ++references; }

    uint32 PLUGIN_API release() override
    {
        // The lock must cover the decrement as well as the delete. Otherwise one thread could
        // bring the count to 0 while another, in GetPluginFactory, still sees the pointer and adds
        // a reference to an object about to be destroyed.
        const std::lock_guard<std::mutex> guard (global_factory_lock);
        const auto left = --references;
        if (left == 0)
        {
            if (global_factory == this)
                global_factory = nullptr;
            delete this;
        }
        return left;
    }

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return inner->getFactoryInfo (info); }
    int32 PLUGIN_API countClasses() override { return inner->countClasses(); }

    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override
    {
        // With two classes, indices 0 and 1 are passed on; -1, 2 or a null `info` give
        // kInvalidArgument without reaching JUCE.
        return valid (index, info) ? inner->getClassInfo (index, info) : kInvalidArgument;
    }

    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        if (inner2 == nullptr)
            return kNotImplemented;
        return valid (index, info) ? inner2->getClassInfo2 (index, info) : kInvalidArgument;
    }

    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        if (inner3 == nullptr)
            return kNotImplemented;
        return valid (index, info) ? inner3->getClassInfoUnicode (index, info) : kInvalidArgument;
    }

    tresult PLUGIN_API setHostContext (FUnknown* context) override
    {
        return inner3 != nullptr ? inner3->setHostContext (context) : kNotImplemented;
    }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString iid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        // A null ID is left for JUCE's factory to answer, before the comparisons below would read
        // through it.
        if (cid == nullptr || iid == nullptr)
            return inner->createInstance (cid, iid, obj);
        if (has_controller_class && std::memcmp (cid, controller_cid, sizeof (TUID)) == 0)
            return create_wrapped<Vst::IEditController, Controller_Wrapper> (cid, iid, obj);
        if (has_component_class && std::memcmp (cid, component_cid, sizeof (TUID)) == 0)
            return create_wrapped<Vst::IComponent, Component_Wrapper> (cid, iid, obj);
        return inner->createInstance (cid, iid, obj);
    }

private:
    ~Plugin_Factory() = default;

    // Always asks JUCE for the full interface I, whatever the host wanted, because the wrapper
    // needs it to forward its calls. The wrapper then answers for the interface the host asked
    // for.
    template <typename I, typename Wrapper>
    tresult create_wrapped (FIDString cid, FIDString iid, void** obj)
    {
        void* made = nullptr;
        const auto result = inner->createInstance (cid, I::iid, &made);
        // A failure code from JUCE is passed on unchanged; success without an object becomes
        // kNoInterface.
        if (result != kResultOk || made == nullptr)
            return result != kResultOk ? result : kNoInterface;

        // The wrapper takes over the reference in `made` and starts with a count of 1. When it
        // answers the query itself the count goes to 2, and the release below leaves 1 for the
        // host. When the query is refused, that release brings it to 0 and deletes the wrapper
        // together with its hold on JUCE's object.
        auto* wrapper = new Wrapper (static_cast<I*> (made));
        TUID wanted;
        std::memcpy (wanted, iid, sizeof (TUID));
        const auto answer = wrapper->queryInterface (wanted, obj);
        wrapper->release();
        return answer;
    }

    // JUCE's factory does not check the index.
    template <typename Info>
    bool valid (int32 index, Info* info)
    {
        // The null check comes first and the count is asked of JUCE each time, so the range stays
        // right without a stored copy.
        return info != nullptr && index >= 0 && index < inner->countClasses();
    }

    IPtr<IPluginFactory> inner;
    IPtr<IPluginFactory2> inner2;
    IPtr<IPluginFactory3> inner3;
    TUID controller_cid {}, component_cid {};
    bool has_controller_class = false, has_component_class = false;
    // The initial reference is the one GetPluginFactory returns to its first caller.
    std::atomic<uint32> references { 1 };
};

} // namespace

// The bundle's entry point. Each successful call gives the caller one reference to release; after
// the last release the next call builds a new factory.
extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    const std::lock_guard<std::mutex> guard (global_factory_lock);
    if (global_factory != nullptr)
    {
        global_factory->addRef();
        return global_factory;
    }
    auto* juce_factory = juce_vst3_GetPluginFactory();
    // `global_factory` stays null here, so a later call tries again.
    if (juce_factory == nullptr)
        return nullptr;
    // No addRef, unlike the branch above: the new factory's initial count of 1 is already the
    // caller's reference.
    global_factory = new Plugin_Factory (juce_factory);
    return global_factory;
}

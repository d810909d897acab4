// The bundle's factory: JUCE's own (built with its entry point renamed to
// juce_vst3_GetPluginFactory), with every edit controller it makes wrapped
// thinly. JUCE hands the host's component handler to the processor only when
// controller and component get connected and says nothing when the
// controller terminates; the wrapper passes both on, so that the host context
// works whichever order the host sets the handler and connects in, and the
// processor never keeps a terminated controller's host.
//
// Only built into the bundle: it needs JUCE's client wrapper beside it.
#include "wrapper/Host_Context_Interface.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <atomic>
#include <cstring>
#include <mutex>

extern "C" Steinberg::IPluginFactory* PLUGIN_API juce_vst3_GetPluginFactory();

namespace
{
using namespace Steinberg;
using FUnknownPrivate::iidEqual;

// Stands in for JUCE's controller wherever the host asks for IEditController, IPluginBase or
// FUnknown. Most calls go straight to inner; initialize, terminate, setComponentHandler and the
// destructor also keep the processor's view of the host up to date.
class Controller_Wrapper final : public Vst::IEditController
{
public:
    // Takes over the caller's reference.
    explicit Controller_Wrapper (Vst::IEditController* controller) : inner (controller, false) {}

    // These three ids are answered with the wrapper itself, because initialize, terminate and
    // setComponentHandler have to pass through it. Other ids go to inner, so the caller gets a
    // pointer to JUCE's object, and that reference is counted there and not in references.
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (iidEqual (iid, Vst::IEditController::iid) || iidEqual (iid, IPluginBase::iid) || iidEqual (iid, FUnknown::iid))
        {
            addRef();
            *obj = static_cast<Vst::IEditController*> (this);
            return kResultOk;
        }
        return inner->queryInterface (iid, obj);
    }

    uint32 PLUGIN_API addRef() override { return ++references; }

    uint32 PLUGIN_API release() override
    {
        // The decremented value is kept in a local because references no longer exists once delete
        // this has run.
        const auto left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    tresult PLUGIN_API initialize (FUnknown* context) override
    {
        // A controller that is initialised again after terminate has a processor to tell once
        // more, so the destructor's notice is armed again.
        terminated = false;
        return inner->initialize (context);
    }

    tresult PLUGIN_API terminate() override
    {
        // Told before inner terminates, since the processor is reached by querying inner and
        // should drop the host while the controller is still up. Setting terminated afterwards
        // stops the destructor from sending the notice a second time.
        tell_processor ([] (Solvane::IHost_Context& c) { c.controller_terminating(); });
        terminated = true;
        return inner->terminate();
    }

    tresult PLUGIN_API setComponentHandler (Vst::IComponentHandler* handler) override
    {
        // JUCE's controller gets the handler first, and its result is what the host sees, whether
        // or not a processor was found to tell.
        const auto result = inner->setComponentHandler (handler);
        // Before the connection this finds no processor; JUCE then hands the
        // handler over itself when it connects.
        tell_processor ([handler] (Solvane::IHost_Context& c) { c.set_component_handler (handler); });
        return result;
    }

    tresult PLUGIN_API setComponentState (IBStream* state) override { return inner->setComponentState (state); }
    tresult PLUGIN_API setState (IBStream* state) override { return inner->setState (state); }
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
    tresult PLUGIN_API setParamNormalized (Vst::ParamID id, Vst::ParamValue value) override { return inner->setParamNormalized (id, value); }
    IPlugView* PLUGIN_API createView (FIDString name) override { return inner->createView (name); }

private:
    // Private, so the wrapper can be destroyed only through release. The body runs before the
    // members are destroyed, so inner is still alive for the query in tell_processor.
    ~Controller_Wrapper()
    {
        // A host that releases the controller without terminating it.
        if (! terminated)
            tell_processor ([] (Solvane::IHost_Context& c) { c.controller_terminating(); });
    }

    // The processor answers our private interface through JUCE's controller
    // while the two are connected.
    template <typename F>
    void tell_processor (F&& f)
    {
        // Stays null when the query finds nobody, in which case f is not called and the notice is
        // silently dropped. A successful query hands over a reference, which is given back once f
        // has run, so f must not keep the context without its own reference.
        Solvane::IHost_Context* context = nullptr;
        if (inner->queryInterface (Solvane::IHost_Context::iid, (void**) &context) == kResultOk && context != nullptr)
        {
            f (*context);
            context->release();
        }
    }

    // Built with false, so it adopts the reference passed in without adding one, and gives it back
    // when the wrapper is destroyed.
    IPtr<Vst::IEditController> inner;
    // Starts at 1 for whoever creates the wrapper; createInstance gives that one back after its
    // query.
    std::atomic<uint32> references { 1 };
    bool terminated = false;
};

class Plugin_Factory;
// A plain pointer that holds no reference: the factory lives as long as its callers' references,
// and release clears this when the last one goes.
Plugin_Factory* global_factory = nullptr;
// Guards global_factory together with the step from one reference to none. It is not recursive, so
// code holding it must not call Plugin_Factory::release.
std::mutex global_factory_lock;

// Forwards to JUCE's factory, apart from checking indices and wrapping the controller class in
// createInstance. inner2 and inner3 are the same factory's newer interfaces, null when it does not
// offer them.
class Plugin_Factory final : public IPluginFactory3
{
public:
    // Takes over the caller's reference to JUCE's factory.
    explicit Plugin_Factory (IPluginFactory* factory)
        : inner (factory, false),
          inner2 (FUnknownPtr<IPluginFactory2> (factory)),
          inner3 (FUnknownPtr<IPluginFactory3> (factory))
    {
        // Looks up the controller's class id once, so that createInstance can recognise it by
        // comparing bytes. If several classes had the controller category, the last would be the
        // one kept.
        const auto n = inner->countClasses();
        for (int32 i = 0; i < n; ++i)
        {
            PClassInfo info {};
            if (inner->getClassInfo (i, &info) == kResultOk
                && std::strncmp (info.category, kVstComponentControllerClass, PClassInfo::kCategorySize) == 0)
            {
                std::memcpy (controller_cid, info.cid, sizeof (TUID));
                has_controller_class = true;
            }
        }
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        FUnknown* answer = nullptr;
        // The newer interfaces are offered only when JUCE's factory has them too, so a host is not
        // led to call methods that could merely answer kNotImplemented.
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

    uint32 PLUGIN_API addRef() override { return ++references; }

    uint32 PLUGIN_API release() override
    {
        // Taken before the count drops, so that GetPluginFactory cannot pick up global_factory and
        // add a reference while the last one is being released. The mutex is outside the object,
        // so unlocking it after delete this is fine.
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
        // Classes other than the controller, the processor among them, are made by JUCE's factory
        // and returned unwrapped. The null tests come first because memcmp reads 16 bytes from
        // cid.
        if (cid == nullptr || iid == nullptr || ! has_controller_class || std::memcmp (cid, controller_cid, sizeof (TUID)) != 0)
            return inner->createInstance (cid, iid, obj);

        void* made = nullptr;
        // Asks for IEditController whatever iid the host wants, because that is the type the
        // wrapper takes; the host's own iid is answered further down.
        const auto result = inner->createInstance (cid, Vst::IEditController::iid, &made);
        // Success without an object is turned into kNoInterface, so the host never sees kResultOk
        // beside a null *obj.
        if (result != kResultOk || made == nullptr)
            return result != kResultOk ? result : kNoInterface;

        auto* wrapper = new Controller_Wrapper (static_cast<Vst::IEditController*> (made));
        TUID wanted;
        std::memcpy (wanted, iid, sizeof (TUID));
        // The wrapper starts with one reference; a query it answers itself makes that two, and the
        // release below leaves one, the host's. If the query fails, the release takes the count
        // from 1 to 0, which deletes the wrapper and lets go of JUCE's controller.
        const auto answer = wrapper->queryInterface (wanted, obj);
        wrapper->release();
        return answer;
    }

private:
    ~Plugin_Factory() = default;

    // JUCE's factory does not check the index.
    template <typename Info>
    bool valid (int32 index, Info* info)
    {
        // With two classes, indices 0 and 1 pass, while -1 and 2 make the callers return
        // kInvalidArgument without reaching JUCE.
        return info != nullptr && index >= 0 && index < inner->countClasses();
    }

    IPtr<IPluginFactory> inner;
    IPtr<IPluginFactory2> inner2;
    IPtr<IPluginFactory3> inner3;
    // Meaningful only while has_controller_class is true; createInstance tests that flag before
    // comparing.
    TUID controller_cid {};
    bool has_controller_class = false;
    std::atomic<uint32> references { 1 };
};

} // namespace

extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    // Held through both the lookup and the creation, so two threads asking at once get the same
    // factory.
    const std::lock_guard<std::mutex> guard (global_factory_lock);
    if (global_factory != nullptr)
    {
        global_factory->addRef();
        return global_factory;
    }
    auto* juce_factory = juce_vst3_GetPluginFactory();
    if (juce_factory == nullptr)
        return nullptr;
    // The reference the new factory starts with belongs to this caller, so there is no addRef
    // here: the first call leaves the count at 1, a second makes it 2. After the last release
    // global_factory is null again and the next call builds a fresh one.
    global_factory = new Plugin_Factory (juce_factory);
    return global_factory;
}

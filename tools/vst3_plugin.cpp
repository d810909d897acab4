/*
 * Brings one plug-in instance to life and takes it down again. start() makes the host's objects,
 * creates the component and then its controller, connects the two, copies the component's state
 * across and sets up the buses. The destructor undoes this from the controller back to the
 * component. It also runs when start() fails halfway, so the initialized flags and null pointers
 * record how far things got, and teardown goes by them.
 */
#include "vst3_plugin.h"
#include "vst3_internal.h"

namespace vst3_host
{
using namespace Steinberg;

namespace
{
// The factory class to create: `class_index`, or the first audio module
// class when it is negative. -1 when there is none.
int class_to_create (const Vst3_Module& module, int class_index)
{
    // With classes 0 (audio) and 1 (controller), -1 gives 0, 1 gives 1 whatever its category, and
    // 5 gives -1.
    for (const auto& info : module.classes())
        if ((class_index < 0 && info.category == kVstAudioEffectClass) || info.index == class_index)
            return info.index;
    return -1;
}
} // namespace

std::unique_ptr<Loaded_Plugin> Loaded_Plugin::create (std::shared_ptr<Vst3_Module> module, std::string* error)
{
    return create (std::move (module), Options {}, error);
}

std::unique_ptr<Loaded_Plugin> Loaded_Plugin::create (std::shared_ptr<Vst3_Module> module, const Options& options, std::string* error)
{
    if (module == nullptr)
    {
        fail (error, "no module");
        return nullptr;
    }
    std::unique_ptr<Loaded_Plugin> plugin (new Loaded_Plugin());
    plugin->owning_module = std::move (module);
    // On failure the half-built plug-in is destroyed here, and its destructor undoes the steps
    // that were done.
    if (! plugin->start (options, error))
        return nullptr;
    return plugin;
}

bool Loaded_Plugin::start (const Options& options, std::string* error)
{
    ui_thread = std::this_thread::get_id();
    const auto class_index = class_to_create (*owning_module, options.class_index);
    if (class_index < 0)
        return fail (error, "the factory has no audio module class");

    // Must come before the component is created: both sides get host_context in initialize(), and
    // the handler needs its track before a plug-in can ask for it.
    make_host_objects (options);
    if (! create_component (class_index, error) || ! create_controller (error))
        return false;

    using Order = Options::Handler_Order;
    // Plug-ins may depend on whether the handler or the connection comes first, so the options
    // choose the side of connect_sides() on which it is set.
    if (options.handler_order == Order::before_connect)
        ctrl->setComponentHandler (component_handler.get());
    connect_sides (options.connect_through_proxies);
    if (options.handler_order == Order::after_connect)
        ctrl->setComponentHandler (component_handler.get());

    give_controller_the_component_state();
    activate_default_buses();
    refresh_bus_channels();
    return true;
}

void Loaded_Plugin::make_host_objects (const Options& options)
{
    host_context = owned (new Host_Application (options.host_name));
    component_handler = owned (new Component_Handler());
    if (options.presonus_track)
        component_handler->offer_context (*options.presonus_track);
    empty_changes = owned (new Parameter_Changes());
    out_changes = owned (new Parameter_Changes());
    input_events = owned (new Event_List());
    output_events = owned (new Event_List());
}

bool Loaded_Plugin::create_component (int class_index, std::string* error)
{
    auto* factory = owning_module->factory();
    // Class_Info holds the class ID as text, while createInstance needs the raw bytes, so they are
    // read from the factory again.
    PClassInfo raw {};
    factory->getClassInfo (class_index, &raw);

    void* obj = nullptr;
    if (factory->createInstance (raw.cid, Vst::IComponent::iid, &obj) != kResultOk || obj == nullptr)
        return fail (error, "createInstance of the component failed");
    // Takes over the reference createInstance returned, without adding another.
    comp = owned (static_cast<Vst::IComponent*> (obj));

    if (comp->initialize (host_context.get()) != kResultOk)
        return fail (error, "IComponent::initialize failed");
    // Set only after success, so that a component whose initialize() failed is released without
    // terminate().
    component_initialized = true;

    proc = FUnknownPtr<Vst::IAudioProcessor> (comp);
    if (proc == nullptr)
        return fail (error, "the component has no IAudioProcessor");
    return true;
}

bool Loaded_Plugin::create_controller (std::string* error)
{
    // One object can be both sides. Then controller_initialized stays false, since the component's
    // own initialize() and terminate() already cover it, and neither connection nor state transfer
    // is needed.
    if (auto single = FUnknownPtr<Vst::IEditController> (comp))
    {
        ctrl = single;
        controller_is_component = true;
        return true;
    }

    TUID controller_cid;
    if (comp->getControllerClassId (controller_cid) != kResultOk)
        return fail (error, "the component names no controller class");
    void* obj = nullptr;
    if (owning_module->factory()->createInstance (controller_cid, Vst::IEditController::iid, &obj) != kResultOk || obj == nullptr)
        return fail (error, "createInstance of the controller failed");
    ctrl = owned (static_cast<Vst::IEditController*> (obj));
    if (ctrl->initialize (host_context.get()) != kResultOk)
        return fail (error, "IEditController::initialize failed");
    controller_initialized = true;
    return true;
}

void Loaded_Plugin::connect_sides (bool through_proxies)
{
    if (controller_is_component)
        return;
    // Connection points are optional: if either side has none, both stay unconnected and start()
    // carries on.
    FUnknownPtr<Vst::IConnectionPoint> component_cp (comp), controller_cp (ctrl);
    if (! component_cp || ! controller_cp)
        return;

    if (through_proxies)
    {
        // One proxy for each direction. The first connect() already lets the component's messages
        // reach the controller, before the controller itself is connected.
        component_to_controller = owned (new Connection_Proxy (component_cp));
        controller_to_component = owned (new Connection_Proxy (controller_cp));
        component_to_controller->connect (controller_cp);
        controller_to_component->connect (component_cp);
    }
    else
    {
        // Kept so that disconnect_sides() can hand each side the same peer again.
        direct_component_cp = component_cp;
        direct_controller_cp = controller_cp;
        component_cp->connect (controller_cp);
        controller_cp->connect (component_cp);
    }
}

void Loaded_Plugin::give_controller_the_component_state()
{
    if (controller_is_component)
        return;
    // The controller starts from the component's state, as in a DAW.
    auto stream = owned (new Memory_Stream());
    if (comp->getState (stream) == kResultOk)
    {
        // The stream has one position for reading and writing, which getState() leaves behind what
        // it wrote; without the rewind the controller would start reading there.
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        ctrl->setComponentState (stream);
    }
}

//==============================================================================
Loaded_Plugin::~Loaded_Plugin()
{
    release();
    // The controller goes first, while the component is still initialized; when both are one
    // object, it also loses its handler before terminate().
    terminate_controller();
    if (component_initialized)
        comp->terminate();
    component_initialized = false;

    // Both refer to the same object and are let go here, while owning_module still keeps the
    // plug-in's code loaded.
    proc = nullptr;
    comp = nullptr;
}

void Loaded_Plugin::terminate_controller()
{
    // The sides are parted before either is terminated, so neither keeps a peer that has shut
    // down. Flags and pointers are reset on the way, so a second call finds nothing left to do.
    disconnect_sides();
    if (ctrl != nullptr)
        ctrl->setComponentHandler (nullptr);
    if (controller_initialized)
        ctrl->terminate();
    controller_initialized = false;
    ctrl = nullptr;
}

void Loaded_Plugin::disconnect_sides()
{
    // Either the proxies or the direct pointers are set, or none of them, so each kind is checked
    // on its own.
    if (component_to_controller != nullptr)
        component_to_controller->disconnect_both();
    if (controller_to_component != nullptr)
        controller_to_component->disconnect_both();
    if (direct_component_cp != nullptr && direct_controller_cp != nullptr)
    {
        direct_component_cp->disconnect (direct_controller_cp);
        direct_controller_cp->disconnect (direct_component_cp);
    }
    component_to_controller = nullptr;
    controller_to_component = nullptr;
    direct_component_cp = nullptr;
    direct_controller_cp = nullptr;
}

int Loaded_Plugin::messages_between_sides() const
{
    // Adds both directions, e.g. 3 + 2 = 5. Directly connected sides give 0, and so does a plug-in
    // whose proxies disconnect_sides() has dropped.
    int n = 0;
    if (component_to_controller != nullptr)
        n += component_to_controller->messages_forwarded();
    if (controller_to_component != nullptr)
        n += controller_to_component->messages_forwarded();
    return n;
}

} // namespace vst3_host

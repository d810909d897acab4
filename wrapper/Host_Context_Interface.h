// A private interface of Sol Vane's edit controller, answered while a
// processor is connected to it.
//
// JUCE passes the host's component handler on to the processor only when the
// component and the controller get connected, and tells it nothing when the
// controller terminates. Our factory's thin controller wrapper uses the first
// two calls to pass on what JUCE does not. The other calls let a test host see
// what the processor did with the host context and drive it the way the
// editor does; they change nothing a host could not change through the
// PreSonus interfaces themselves.
#pragma once

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/vsttypes.h>

namespace Solvane
{
// The track fields of one instance as the processor holds them.
struct Track_Snapshot
{
    Steinberg::Vst::TChar name[256];
    Steinberg::uint32 colour;        // ARGB
    Steinberg::int32 mute;
    Steinberg::int32 solo;
    Steinberg::int32 index;
    Steinberg::int32 any_instance_soloed;
    // Whether the processor currently holds a host-context object.
    Steinberg::int32 has_modifier;
};

struct IHost_Context : Steinberg::FUnknown
{
    // The host set (or cleared) the controller's component handler.
    virtual void PLUGIN_API set_component_handler (Steinberg::FUnknown* handler) = 0;
    // The controller is about to terminate: forget the host's handler.
    virtual void PLUGIN_API controller_terminating() = 0;

    // The editor's calls through the processor's host-context object, made on
    // the plug-in's message thread; kResultFalse when the processor has none
    // or the host refuses.
    virtual Steinberg::tresult PLUGIN_API editor_notify() = 0;
    virtual Steinberg::tresult PLUGIN_API editor_get_value (Steinberg::FIDString id, Steinberg::int32& value) = 0;
    virtual Steinberg::tresult PLUGIN_API editor_set_value (Steinberg::FIDString id, Steinberg::int32 value) = 0;

    // Reads the track fields on the plug-in's message thread, after every
    // update already posted there.
    virtual Steinberg::tresult PLUGIN_API get_track (Track_Snapshot& track) = 0;

    static const Steinberg::FUID iid;
};

DECLARE_CLASS_IID (IHost_Context, 0x9269fb73, 0x7ee14d50, 0xb47cbed1, 0xb3a97f72)

} // namespace Solvane

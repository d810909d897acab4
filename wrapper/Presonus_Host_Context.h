// The PreSonus VST3 extensions: the host tells us the track's name, colour,
// mute, solo and index and lets us set mute and solo; we report our gain
// reduction. The host's side comes through the controller's component handler,
// which JUCE hands to the processor (juce::VST3ClientExtensions).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <cstdint>
#include <optional>

class SolvaneAudioProcessor;

// What the editor uses to talk to the host's track (mute and solo buttons,
// band listen, the periodic re-read). Reached through the processor; null
// while no controller with a host context is connected.
class PresonusHostContextModifier
{
public:
    virtual ~PresonusHostContextModifier() = default;

    // Re-read the host's track context now and hand it to the processor.
    virtual void notifyContextInfoChange() = 0;
    // Integer context values by ID ("mute", "solo", "index", "color"); false
    // when the host has no such value or no context at all.
    virtual bool getContextInfoValue (int& value, const juce::String& id) = 0;
    virtual bool setContextInfoValue (const juce::String& id, int value) = 0;
};

struct Processor_Info;

// How a host packs the track colour it answers for "color". PreSonus-style
// hosts give alpha in the top byte with red and blue trading places; Ardour
// gives 0xRRGGBBAA, its alpha byte unused, and 0 for a track without colour.
enum class Host_Colour_Order
{
    presonus,
    ardour
};

// The colour a host's "color" value stands for; none where the host's value
// means no colour.
std::optional<juce::Colour> colour_from_host (std::int32_t value, Host_Colour_Order order);

// The order a host of this name (IHostApplication::getName) uses; JUCE's
// host detection decides where the host gives no name.
Host_Colour_Order colour_order_of_host (const juce::String& host_name);

// The host-context object of the instance behind `info`, or null: how the
// editor reaches it from any instance's record.
PresonusHostContextModifier* host_context_modifier (const Processor_Info& info);

namespace Solvane { class Controller_Interfaces; }

// Owned by the processor, so that nothing the editor or the host reaches
// through it can outlive the processor. It is live between the controller's
// connection and its termination.
class Presonus_Host_Context final : public PresonusHostContextModifier
{
public:
    explicit Presonus_Host_Context (SolvaneAudioProcessor& owner);
    ~Presonus_Host_Context() override;

    // The processor is going: cuts the host's interfaces off, waiting for
    // calls in flight. Called first thing in the processor's destructor.
    void detach() noexcept;

    // JUCE connected a controller and gives us its component handler, which
    // may still be null when the host sets it later.
    void controller_connected (Steinberg::FUnknown* handler);
    // The host changed the handler of the connected controller.
    void set_component_handler (Steinberg::FUnknown* handler);
    void controller_terminating();
    // JUCE hands us the controller's host context (IHostApplication) with
    // the connection: its name tells how it packs track colours.
    void set_host_application (Steinberg::FUnknown* context);
    Host_Colour_Order host_colour_order() const noexcept { return colour_order.load(); }
    bool is_connected() const noexcept { return connected.load(); }

    // The controller's extra interfaces; same contract as queryInterface.
    int32_t query_interface (const Steinberg::TUID iid, void** obj);

    void notifyContextInfoChange() override;
    bool getContextInfoValue (int& value, const juce::String& id) override;
    bool setContextInfoValue (const juce::String& id, int value) override;

    // The real current reduction in dB (0 or negative): the compressor's and
    // the gate's reductions added, each only while its module runs and is
    // not listening to its side-chain; 0 while the chain is off.
    double gain_reduction_db() const noexcept;
    bool has_gain_reduction_meters() const noexcept { return has_meters; }

    SolvaneAudioProcessor& processor;

private:
    // A new reference to the current handler, or null.
    Steinberg::FUnknown* take_handler() const;
    void replace_handler (Steinberg::FUnknown* handler);

    mutable juce::SpinLock handler_lock;
    Steinberg::FUnknown* handler = nullptr;   // one reference held
    std::atomic<bool> connected { false };
    std::atomic<Host_Colour_Order> colour_order { Host_Colour_Order::presonus };
    Solvane::Controller_Interfaces* interfaces = nullptr;   // one reference held

    bool has_meters = false;
    std::atomic<float>* bypass = nullptr;
    std::atomic<float>* comp_enabled = nullptr;
    std::atomic<float>* gate_enabled = nullptr;
    std::atomic<float>* comp_listen = nullptr;
    std::atomic<float>* gate_listen = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Presonus_Host_Context)
};

// One plug-in instance as a DAW holds it: component, processor and controller,
// connected and fed with our host context and component handler. Its members
// are defined by concern: creating and connecting in vst3_plugin.cpp,
// parameters and state in vst3_params.cpp, buses in vst3_buses.cpp, and
// preparing and processing in vst3_process.cpp.
#pragma once

#include "vst3_audio.h"
#include "vst3_common.h"
#include "vst3_component_handler.h"
#include "vst3_messages.h"
#include "vst3_module.h"
#include "vst3_params.h"
#include "vst3_process.h"

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vst3_host
{

class Loaded_Plugin
{
public:
    struct Options
    {
        // Connect through proxies (IMessage path) instead of handing each side
        // the other's IConnectionPoint directly.
        bool connect_through_proxies = true;
        // Index of the factory class to create; -1 = the first audio module class.
        int class_index = -1;
        // When the controller gets our component handler: DAWs differ.
        enum class Handler_Order { before_connect, after_connect, never };
        Handler_Order handler_order = Handler_Order::before_connect;
        // Offer the PreSonus host context with this track from the start.
        std::optional<Fake_Track> presonus_track;
        // The host's name (IHostApplication::getName).
        std::u16string host_name = u"Sol Vane Console Host";
    };

    static std::unique_ptr<Loaded_Plugin> create (std::shared_ptr<Vst3_Module> module, std::string* error);
    static std::unique_ptr<Loaded_Plugin> create (std::shared_ptr<Vst3_Module> module, const Options& options, std::string* error);
    ~Loaded_Plugin();

    Loaded_Plugin (const Loaded_Plugin&) = delete;
    Loaded_Plugin& operator= (const Loaded_Plugin&) = delete;

    Vst::IComponent* component() const { return comp.get(); }
    Vst::IAudioProcessor* processor() const { return proc.get(); }
    // Null after terminate_controller().
    Vst::IEditController* controller() const { return ctrl.get(); }
    // The thread that created the controller: the host's UI thread, where
    // every view call belongs.
    std::thread::id controller_thread() const { return ui_thread; }
    Component_Handler& handler() const { return *component_handler; }
    // Shared, so that a test can see what is left of them after the plug-in.
    Steinberg::IPtr<Component_Handler> shared_handler() const { return component_handler; }
    Steinberg::IPtr<Host_Application> shared_host_application() const { return host_context; }
    const Vst3_Module& module() const { return *owning_module; }
    int messages_between_sides() const;

    // Disconnects, clears the handler, terminates and releases the controller
    // while the component lives on; the destructor then ends the component.
    // What asks the controller afterwards finds none: parameters are empty,
    // values NaN, edits and controller state fail, and set_state and process
    // only reach the component.
    void terminate_controller();

    // Buses: every bus of every media type and direction.
    std::vector<Bus_Info> buses() const;
    int32 bus_count (Vst::MediaType type, Vst::BusDirection direction) const;
    tresult set_bus_arrangements (std::vector<Vst::SpeakerArrangement> inputs, std::vector<Vst::SpeakerArrangement> outputs);
    Vst::SpeakerArrangement bus_arrangement (Vst::BusDirection direction, int32 index) const;
    tresult activate_bus (Vst::BusDirection direction, int32 index, bool active);

    // Parameters as the controller lists them.
    std::vector<Param_Info> parameters() const;
    // By "#index", "id:N", a JUCE parameter ID, or a title (case-insensitive, unique).
    std::optional<Param_Info> find_parameter (const std::string& name) const;
    std::optional<Param_Info> find_parameter (const std::string& name, std::string* error) const;
    std::string value_text (Vst::ParamID id, double normalized) const;
    std::optional<double> text_value (Vst::ParamID id, const std::string& text) const;
    double normalized_value (Vst::ParamID id) const;
    double plain_value (Vst::ParamID id, double normalized) const;
    // Resolves "name=value": value is text for the plug-in (getParamValueByString)
    // or "norm:x" for a normalised value; "@sample" may follow the value.
    std::optional<Param_Point> parse_param_assignment (const std::string& assignment, std::string* error) const;
    // A host-side edit: the controller's value, as a host does when it also
    // sends the change to the processor.
    tresult set_controller_value (Vst::ParamID id, double normalized);

    // State: the component's bytes; setting gives them to the component and
    // then to the controller (setComponentState), as a host does when loading.
    std::vector<uint8_t> get_state() const;
    tresult set_state (const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> get_controller_state() const;
    tresult set_controller_state (const std::vector<uint8_t>& bytes);

    // setupProcessing, setActive(true), setProcessing(true).
    bool prepare (double sample_rate, int32 max_block, std::string* error);
    // setProcessing(false), setActive(false).
    void release();
    bool is_prepared() const { return prepared; }
    double sample_rate() const { return setup.sampleRate; }
    int32 max_block() const { return setup.maxSamplesPerBlock; }

    uint32 latency() const;
    uint32 tail() const;

    // The process context's transport state; JUCE's controller only passes
    // its own edits to the processor while the transport is stopped.
    void set_transport_playing (bool playing) { transport_playing = playing; }

    // One process call. Buffers are per channel; the channel counts of the
    // buses come from their current arrangements; missing input channels read
    // silence. `changes` may be null. Returns the plug-in's tresult, or
    // kInvalidArgument for more samples than the prepared maximum block.
    tresult process_block (int32 num_samples,
                           const float* const* main_in, int main_in_channels,
                           const float* const* side_in, int side_in_channels,
                           float* const* main_out, int main_out_channels,
                           Parameter_Changes* changes,
                           Parameter_Changes* output_changes = nullptr);

    // Runs a whole signal through in blocks. Output has the main output bus's
    // channel count and the input's length plus the tail.
    bool process (const Audio& main_in, const Audio* side_in,
                  const std::vector<Param_Point>& params,
                  const Process_Settings& settings,
                  Audio& out, Process_Report* report, std::string* error);

private:
    Loaded_Plugin() = default;

    // The steps of create (vst3_plugin.cpp).
    bool start (const Options& options, std::string* error);
    void make_host_objects (const Options& options);
    bool create_component (int class_index, std::string* error);
    bool create_controller (std::string* error);
    void connect_sides (bool through_proxies);
    void disconnect_sides();
    void give_controller_the_component_state();

    // Buses (vst3_buses.cpp).
    void activate_default_buses();
    void refresh_bus_channels();

    // After each block of process (vst3_process.cpp).
    void follow_block_changes (Parameter_Changes& sent, Parameter_Changes& reported, Process_Report& report);

    std::shared_ptr<Vst3_Module> owning_module;
    Steinberg::IPtr<Host_Application> host_context;
    Steinberg::IPtr<Component_Handler> component_handler;
    Steinberg::IPtr<Vst::IComponent> comp;
    Steinberg::IPtr<Vst::IAudioProcessor> proc;
    Steinberg::IPtr<Vst::IEditController> ctrl;
    Steinberg::IPtr<Connection_Proxy> component_to_controller, controller_to_component;
    Steinberg::IPtr<Vst::IConnectionPoint> direct_component_cp, direct_controller_cp;
    bool component_initialized = false, controller_initialized = false, controller_is_component = false;
    std::thread::id ui_thread;

    Vst::ProcessSetup setup {};
    bool prepared = false, processing = false;
    std::vector<int32> input_channels, output_channels;   // per audio bus, 0 when inactive
    std::vector<bool> input_active, output_active;
    Vst::ProcessContext context {};
    bool transport_playing = true;
    Steinberg::IPtr<Parameter_Changes> empty_changes, out_changes;
    Steinberg::IPtr<Event_List> input_events, output_events;
    std::vector<float> scratch;
};

} // namespace vst3_host

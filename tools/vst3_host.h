// A small VST3 host: loads a bundle through its factory, creates and connects
// component and controller the way a DAW does, and drives them from one
// thread (restartComponent may come back on the plug-in's own thread). It can
// also show the plug-in's editor in an X11 window, as a Linux DAW does. Used
// by the sv_host console tool and by the host-level tests.
#pragma once

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstattributes.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/vstspeaker.h>
#include <juce_audio_processors/format_types/pslextensions/ipslcontextinfo.h>
#include <juce_audio_processors/format_types/pslextensions/ipslgainreduction.h>
#include <wrapper/Host_Context_Interface.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace vst3_host
{
namespace Vst = Steinberg::Vst;
using Steinberg::int32;
using Steinberg::int64;
using Steinberg::tresult;
using Steinberg::uint32;

std::string to_utf8 (const Steinberg::char16* text);
std::u16string to_utf16 (const std::string& text);
std::string tresult_name (tresult result);
std::string restart_flag_names (int32 flags);
std::string param_flag_names (int32 flags);
std::string speaker_arrangement_name (Vst::SpeakerArrangement arrangement);
int speaker_count (Vst::SpeakerArrangement arrangement);
std::string hex_dump (const std::vector<uint8_t>& bytes);

//==============================================================================
// Reference counting and queryInterface for our own host-side objects.
// Objects start with one reference, which the creator takes over (IPtr owned()).
template <typename First, typename... Rest>
class Com_Object : public First, public Rest...
{
public:
    uint32 PLUGIN_API addRef() override { return ++ref_count; }
    // How many references are out, ours included: shows whether a plug-in
    // still holds on to a host object.
    uint32 references() const { return ref_count.load(); }

    uint32 PLUGIN_API release() override
    {
        const auto remaining = --ref_count;
        if (remaining == 0)
            delete this;
        return remaining;
    }

    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        if (query<First, Rest...> (iid, obj))
            return Steinberg::kResultOk;

        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid))
        {
            addRef();
            *obj = static_cast<Steinberg::FUnknown*> (static_cast<First*> (this));
            return Steinberg::kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

protected:
    Com_Object() = default;
    virtual ~Com_Object() = default;

private:
    template <typename I, typename... More>
    bool query (const Steinberg::TUID iid, void** obj)
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, I::iid))
        {
            addRef();
            *obj = static_cast<I*> (this);
            return true;
        }
        if constexpr (sizeof...(More) > 0)
            return query<More...> (iid, obj);
        else
            return false;
    }

    std::atomic<uint32> ref_count { 1 };
};

//==============================================================================
class Host_Attribute_List : public Com_Object<Vst::IAttributeList>
{
public:
    tresult PLUGIN_API setInt (AttrID id, int64 value) override;
    tresult PLUGIN_API getInt (AttrID id, int64& value) override;
    tresult PLUGIN_API setFloat (AttrID id, double value) override;
    tresult PLUGIN_API getFloat (AttrID id, double& value) override;
    tresult PLUGIN_API setString (AttrID id, const Vst::TChar* string) override;
    tresult PLUGIN_API getString (AttrID id, Vst::TChar* string, uint32 sizeInBytes) override;
    tresult PLUGIN_API setBinary (AttrID id, const void* data, uint32 sizeInBytes) override;
    tresult PLUGIN_API getBinary (AttrID id, const void*& data, uint32& sizeInBytes) override;

private:
    using Value = std::variant<int64, double, std::u16string, std::vector<uint8_t>>;
    std::map<std::string, Value> values;
};

class Host_Message : public Com_Object<Vst::IMessage>
{
public:
    Host_Message();
    Steinberg::FIDString PLUGIN_API getMessageID() override { return message_id.c_str(); }
    void PLUGIN_API setMessageID (Steinberg::FIDString id) override { message_id = id != nullptr ? id : ""; }
    Vst::IAttributeList* PLUGIN_API getAttributes() override { return attributes.get(); }

private:
    std::string message_id;
    Steinberg::IPtr<Host_Attribute_List> attributes;
};

class Host_Application : public Com_Object<Vst::IHostApplication>
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override;
    tresult PLUGIN_API createInstance (Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;
};

// Sits between component and controller, as DAWs do, so that the two sides
// only talk through IMessage and never see each other's objects directly.
class Connection_Proxy : public Com_Object<Vst::IConnectionPoint>
{
public:
    explicit Connection_Proxy (Vst::IConnectionPoint* source);
    tresult PLUGIN_API connect (Vst::IConnectionPoint* other) override;
    tresult PLUGIN_API disconnect (Vst::IConnectionPoint* other) override;
    tresult PLUGIN_API notify (Vst::IMessage* message) override;
    bool disconnect_both();
    int messages_forwarded() const { return forwarded.load(); }

private:
    Steinberg::IPtr<Vst::IConnectionPoint> source, destination;
    std::atomic<int> forwarded { 0 };
};

//==============================================================================
// What the plug-in tells the host through IComponentHandler(2). Calls may
// arrive on the plug-in's own message thread, so everything is locked.
struct Handler_Event
{
    enum class Kind { begin_edit, perform_edit, end_edit, restart, set_dirty, open_editor, start_group, finish_group };
    Kind kind;
    Vst::ParamID id = 0;
    double value = 0.0;
    int32 flags = 0;
};

// The track a PreSonus-style host reports through IContextInfoProvider(2).
struct Fake_Track
{
    std::string name;
    int32 colour = 0;         // the host's own byte order
    int32 mute = 0;
    int32 solo = 0;
    int32 index = 0;
    // The IDs the host answers, for reading and writing; the others fail.
    std::set<std::string> answered { "name", "color", "mute", "solo", "index" };
    // A sloppy host: names that fill the plug-in's buffer get no terminator.
    bool unterminated_names = false;
};

// One call the plug-in made on the host context.
struct Context_Call
{
    enum class Kind { get_int, get_float, get_string, set_int, set_float, set_string };
    Context_Call (Kind k, std::string i, double v = 0.0) : kind (k), id (std::move (i)), value (v) {}

    Kind kind;
    std::string id;
    double value = 0.0;       // the value set (set_int, set_float)
    std::string text;         // the text set (set_string)
    tresult result = Steinberg::kResultFalse;
};

class Component_Handler : public Com_Object<Vst::IComponentHandler, Vst::IComponentHandler2, Presonus::IContextInfoProvider2>
{
public:
    // The PreSonus host context is only offered after offer_context().
    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;

    tresult PLUGIN_API beginEdit (Vst::ParamID id) override;
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue valueNormalized) override;
    tresult PLUGIN_API endEdit (Vst::ParamID id) override;
    tresult PLUGIN_API restartComponent (int32 flags) override;
    tresult PLUGIN_API setDirty (Steinberg::TBool state) override;
    tresult PLUGIN_API requestOpenEditor (Steinberg::FIDString name) override;
    tresult PLUGIN_API startGroupEdit() override;
    tresult PLUGIN_API finishGroupEdit() override;

    // Presonus::IContextInfoProvider(2); every call is recorded.
    tresult PLUGIN_API getContextInfoValue (int32& value, Steinberg::FIDString id) override;
    tresult PLUGIN_API getContextInfoString (Vst::TChar* string, int32 max_chars, Steinberg::FIDString id) override;
    tresult PLUGIN_API getContextInfoValue (double& value, Steinberg::FIDString id) override;
    tresult PLUGIN_API setContextInfoValue (Steinberg::FIDString id, double value) override;
    tresult PLUGIN_API setContextInfoValue (Steinberg::FIDString id, int32 value) override;
    tresult PLUGIN_API setContextInfoString (Steinberg::FIDString id, Vst::TChar* string) override;

    // Act as a PreSonus host with this track (or stop offering the context).
    void offer_context (const Fake_Track& track);
    void withdraw_context();
    bool offers_context() const;
    Fake_Track track() const;
    std::vector<Context_Call> context_calls() const;
    void clear_context_calls();

    std::vector<Handler_Event> events() const;
    // Every restart flag seen since the last clear().
    int32 restart_flags() const;
    // Waits until every bit of `flags` has been seen since the last clear().
    bool wait_for_restart (int32 flags, std::chrono::milliseconds timeout) const;
    void clear();

private:
    void add (Handler_Event event);

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<Handler_Event> recorded;
    int32 restart_seen = 0;
    bool context_offered = false;
    Fake_Track fake_track;
    std::vector<Context_Call> calls;
};

//==============================================================================
class Memory_Stream : public Com_Object<Steinberg::IBStream, Steinberg::ISizeableStream>
{
public:
    Memory_Stream() = default;
    explicit Memory_Stream (std::vector<uint8_t> initial) : bytes (std::move (initial)) {}

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override;
    tresult PLUGIN_API tell (int64* pos) override;
    tresult PLUGIN_API getStreamSize (int64& size) override;
    tresult PLUGIN_API setStreamSize (int64 size) override;

    const std::vector<uint8_t>& data() const { return bytes; }

private:
    std::vector<uint8_t> bytes;
    int64 position = 0;
};

//==============================================================================
// Parameter changes for one block; capacity is reserved up front so that
// filling them between blocks does not allocate in the steady state.
class Param_Value_Queue : public Com_Object<Vst::IParamValueQueue>
{
public:
    explicit Param_Value_Queue (Vst::ParamID id);
    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override;
    tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override;

    void reset (Vst::ParamID new_id);

private:
    Vst::ParamID id;
    std::vector<std::pair<int32, double>> points;
};

class Parameter_Changes : public Com_Object<Vst::IParameterChanges>
{
public:
    Parameter_Changes();
    int32 PLUGIN_API getParameterCount() override { return used; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override;
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override;

    void clear() { used = 0; }
    // Host side: add one point, making a queue for the ID when needed.
    void add (Vst::ParamID id, int32 sample_offset, double value);
    // The last value of every queue.
    std::map<Vst::ParamID, double> last_values();

private:
    std::vector<Steinberg::IPtr<Param_Value_Queue>> queues;
    int32 used = 0;
};

class Event_List : public Com_Object<Vst::IEventList>
{
public:
    int32 PLUGIN_API getEventCount() override { return 0; }
    tresult PLUGIN_API getEvent (int32, Vst::Event&) override { return Steinberg::kResultFalse; }
    tresult PLUGIN_API addEvent (Vst::Event&) override { return Steinberg::kResultTrue; }
};

//==============================================================================
struct Factory_Info
{
    std::string vendor, url, email;
    int32 flags = 0;
};

struct Class_Info
{
    int index = 0;
    std::string cid;           // 32 hex digits
    std::string category;      // "Audio Module Class", "Component Controller Class"
    std::string name;
    int32 cardinality = 0;
    // Filled when the factory has IPluginFactory2.
    bool has_info2 = false;
    uint32 class_flags = 0;
    std::string sub_categories, vendor, version, sdk_version;
};

struct Bus_Info
{
    Vst::MediaType media_type = Vst::kAudio;
    Vst::BusDirection direction = Vst::kInput;
    int index = 0;
    std::string name;
    Vst::BusType bus_type = Vst::kMain;
    uint32 flags = 0;
    int32 channel_count = 0;
    // Audio buses only: the current arrangement from getBusArrangement.
    Vst::SpeakerArrangement arrangement = 0;
    tresult arrangement_result = Steinberg::kNotImplemented;
};

struct Param_Info
{
    int index = 0;
    Vst::ParamID id = 0;
    std::string title, short_title, units;
    int32 flags = 0;
    int32 step_count = 0;
    double default_normalized = 0.0;
    Vst::UnitID unit_id = 0;
};

// Deinterleaved audio, as read from or written to a WAV file.
struct Audio
{
    double sample_rate = 48000.0;
    std::vector<std::vector<float>> channels;

    int num_channels() const { return (int) channels.size(); }
    int64_t length() const { return channels.empty() ? 0 : (int64_t) channels.front().size(); }
    static Audio silence (int num_channels, int64_t length, double sample_rate);
};

bool read_wav (const std::string& path, Audio& audio, std::string* error);
// bits: 16 or 24 (integer PCM) or 32 (IEEE float).
bool write_wav (const std::string& path, const Audio& audio, int bits, std::string* error);

//==============================================================================
// A loaded VST3 module: dlopen, ModuleEntry and the factory. Unloads when the
// last plug-in created from it is gone.
class Vst3_Module
{
public:
    // `path` is the bundle folder ("X.vst3") or the shared object inside it.
    static std::shared_ptr<Vst3_Module> load (const std::string& path, std::string* error);
    ~Vst3_Module();

    Vst3_Module (const Vst3_Module&) = delete;
    Vst3_Module& operator= (const Vst3_Module&) = delete;

    const std::string& binary_path() const { return so_path; }
    Steinberg::IPluginFactory* factory() const { return plugin_factory.get(); }
    Factory_Info factory_info() const;
    std::vector<Class_Info> classes() const;

private:
    Vst3_Module() = default;

    std::string so_path;
    void* handle = nullptr;
    bool entered = false;
    Steinberg::IPtr<Steinberg::IPluginFactory> plugin_factory;
};

struct Param_Point
{
    Vst::ParamID id = 0;
    double normalized = 0.0;
    int64_t sample = 0;   // position in the whole run; sent with the block that holds it
};

struct Process_Settings
{
    int block_size = 512;
    // Block sizes used in turn instead of block_size when not empty.
    std::vector<int> block_pattern;
    // Silence appended after the input.
    int64_t tail_samples = 0;
};

struct Process_Report
{
    int blocks = 0;
    int32 latency_before = 0;
    int32 latency_after = 0;
    // Last value of every parameter that the plug-in reported in outputParameterChanges.
    std::map<Vst::ParamID, double> output_params;
    bool non_finite_output = false;
};

//==============================================================================
// One plug-in instance: component, processor and controller, connected and
// fed with our host context and component handler.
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
    // silence. `changes` may be null. Returns the plug-in's tresult.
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
    bool start (const Options& options, std::string* error);
    void refresh_bus_channels();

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

//==============================================================================
// The editor side of a Linux DAW.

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

    int service_once (std::chrono::steady_clock::time_point deadline);

    mutable std::mutex lock;
    std::vector<Fd_Entry> fds;
    std::vector<Timer_Entry> timers;
    std::vector<Host_Entry> host_callbacks;
    uint64_t next_id = 1;
};

struct View_Size
{
    int32 width = 0;
    int32 height = 0;
    bool operator== (const View_Size& other) const { return width == other.width && height == other.height; }
    bool operator!= (const View_Size& other) const { return ! (*this == other); }
};

std::string to_string (const View_Size& size);

class Plug_Frame;

// The plug-in's editor in a top-level X11 window of its own: createView,
// attached with an X11 embed window ID, sizing through IPlugFrame and
// checkSizeConstraint/onSize, events through the frame's IRunLoop, and
// removed/release on close. Every call must come from the controller's
// thread; calls from other threads are refused. Close it (or let it go)
// before the plug-in's controller is terminated.
class Plug_View_Host
{
public:
    explicit Plug_View_Host (Loaded_Plugin& plugin);
    // Any controller, created on `ui_thread` (tests of broken plug-ins).
    Plug_View_Host (Vst::IEditController* controller, std::thread::id ui_thread);
    ~Plug_View_Host();

    Plug_View_Host (const Plug_View_Host&) = delete;
    Plug_View_Host& operator= (const Plug_View_Host&) = delete;

    // Fails, with the reason, when there is no X display, the plug-in has no
    // view, the view refuses X11 embedding or refuses to attach.
    bool open (std::string* error);
    void close();
    bool is_open() const { return view != nullptr; }

    // The size the view reports (getSize).
    std::optional<View_Size> view_size() const;
    // Our window, as we last sized it.
    View_Size window_size() const { return window_extent; }
    // The plug-in's own window inside ours, as the X server has it.
    std::optional<View_Size> embedded_size() const;
    bool can_resize() const;

    // checkSizeConstraint on a rectangle of this size.
    std::optional<View_Size> check_size_constraint (View_Size wanted, std::string* error = nullptr) const;
    // What a DAW does while the user drags the window's edge:
    // checkSizeConstraint, resize the window, onSize. Returns the size set.
    std::optional<View_Size> request_resize (View_Size wanted, std::string* error = nullptr);

    // The UI run loop, from this host's thread.
    int pump (std::chrono::milliseconds duration);
    bool pump_until (const std::function<bool()>& done, std::chrono::milliseconds timeout);

    // resizeView calls from the plug-in since open.
    int resize_requests() const { return resize_view_calls; }
    // What the plug-in registered through this view's frame.
    int registered_handlers() const;
    int registered_timers() const;
    Steinberg::IPlugView* plug_view() const { return view.get(); }
    // Our X11 window (0 while closed), e.g. for pointer tools to aim at.
    unsigned long x_window() const { return window; }
    // Moves our window to a place on the screen, as a window manager or the
    // user would, and says where the X server has it afterwards.
    bool move_window (int x, int y);
    std::optional<std::pair<int, int>> window_position() const;
    // What the screen shows of our window and the plug-in's inside it, as
    // 0xRRGGBB pixels row by row.
    struct Window_Image
    {
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;
        uint32_t at (int x, int y) const { return pixels[(size_t) y * (size_t) width + (size_t) x]; }
    };
    std::optional<Window_Image> capture() const;

    // X errors seen by the process (plug-in and host alike) since start.
    static int x_errors();

private:
    friend class Plug_Frame;
    tresult on_resize_view (Steinberg::IPlugView* from, Steinberg::ViewRect* rect);
    bool on_ui_thread (std::string* error) const;
    void resize_window (View_Size size);
    void drain_x_events();

    Steinberg::IPtr<Vst::IEditController> controller;
    std::thread::id ui_thread;
    std::unique_ptr<Plug_Frame> frame;
    Steinberg::IPtr<Steinberg::IPlugView> view;
    void* display = nullptr;           // Display*
    unsigned long window = 0;          // X11 Window
    int display_callback = -1;
    bool attached = false;
    int on_size_depth = 0;
    int resize_view_calls = 0;
    View_Size window_extent;
};

} // namespace vst3_host

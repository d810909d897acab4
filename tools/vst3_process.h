// What audio processing takes: the buses, the parameter changes and events
// of one process call, and what a whole run is asked to do and reports.
#pragma once

#include "vst3_common.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vst3_host
{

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

} // namespace vst3_host

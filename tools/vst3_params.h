// Parameters as the controller lists them, parameter changes the host sends
// at a sample, and the stream that carries a plug-in's state.
#pragma once

#include "vst3_common.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vst3_host
{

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

struct Param_Point
{
    Vst::ParamID id = 0;
    double normalized = 0.0;
    int64_t sample = 0;   // position in the whole run; sent with the block that holds it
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

} // namespace vst3_host

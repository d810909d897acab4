// The plug-in's buses: which are active, their arrangements, and the channel
// counts the process calls take from them.
#include "vst3_plugin.h"

#include <algorithm>

namespace vst3_host
{
using namespace Steinberg;

// Fills input_active and output_active with one entry per audio bus. refresh_bus_channels sizes
// its own lists by these, so this has to run before it; the channel counts are not updated here.
void Loaded_Plugin::activate_default_buses()
{
    // Main buses on, the others as the plug-in proposes.
    for (const auto direction : { Vst::kInput, Vst::kOutput })
    {
        const auto count = comp->getBusCount (Vst::kAudio, direction);
        auto& active = direction == Vst::kInput ? input_active : output_active;
        // A negative count gives an empty list, and the loop below then does not run.
        active.assign ((size_t) std::max<int32> (0, count), false);
        for (int32 i = 0; i < count; ++i)
        {
            Vst::BusInfo info {};
            comp->getBusInfo (Vst::kAudio, direction, i, info);
            // An auxiliary bus flagged kDefaultActive is switched on, one without the flag is
            // switched off, and a main bus is on whatever its flags say.
            const bool on = info.busType == Vst::kMain || (info.flags & Vst::BusInfo::kDefaultActive) != 0;
            comp->activateBus (Vst::kAudio, direction, i, on);
            active[(size_t) i] = on;
        }
    }
}

// Rebuilds the channel counts from the active states and the plug-in's present arrangements. It
// has to run again after either changes, as set_bus_arrangements and activate_bus do.
void Loaded_Plugin::refresh_bus_channels()
{
    for (const auto direction : { Vst::kInput, Vst::kOutput })
    {
        auto& channels = direction == Vst::kInput ? input_channels : output_channels;
        const auto& active = direction == Vst::kInput ? input_active : output_active;
        // Inactive buses, and those whose arrangement can't be had, keep the 0 but also their
        // place, so positions still match bus indices. An active stereo bus followed by an
        // inactive one gives 2, 0.
        channels.assign (active.size(), 0);
        for (size_t i = 0; i < active.size(); ++i)
        {
            Vst::SpeakerArrangement arrangement = 0;
            if (active[i] && proc->getBusArrangement (direction, (int32) i, arrangement) == kResultOk)
                channels[i] = speaker_count (arrangement);
        }
    }
}

// Asks the plug-in afresh on each call and lists audio inputs, audio outputs, event inputs, then
// event outputs.
std::vector<Bus_Info> Loaded_Plugin::buses() const
{
    std::vector<Bus_Info> result;
    for (const auto type : { Vst::kAudio, Vst::kEvent })
        for (const auto direction : { Vst::kInput, Vst::kOutput })
        {
            const auto count = comp->getBusCount (type, direction);
            for (int32 i = 0; i < count; ++i)
            {
                Vst::BusInfo raw {};
                // A bus that gives no information is left out, so a position in the result is not
                // a bus index; use the index field for that.
                if (comp->getBusInfo (type, direction, i, raw) != kResultOk)
                    continue;
                Bus_Info info;
                info.media_type = type;
                info.direction = direction;
                info.index = i;
                info.name = to_utf8 (raw.name);
                info.bus_type = raw.busType;
                info.flags = raw.flags;
                info.channel_count = raw.channelCount;
                // Only audio buses have a speaker arrangement. The result code is kept beside it,
                // so a failed query can be told from an empty arrangement.
                if (type == Vst::kAudio)
                    info.arrangement_result = proc->getBusArrangement (direction, i, info.arrangement);
                result.push_back (info);
            }
        }
    return result;
}

int32 Loaded_Plugin::bus_count (Vst::MediaType type, Vst::BusDirection direction) const
{
    return comp->getBusCount (type, direction);
}

// The vectors come by value because setBusArrangements wants non-const pointers.
tresult Loaded_Plugin::set_bus_arrangements (std::vector<Vst::SpeakerArrangement> inputs, std::vector<Vst::SpeakerArrangement> outputs)
{
    const auto result = proc->setBusArrangements (inputs.data(), (int32) inputs.size(), outputs.data(), (int32) outputs.size());
    // Done even after a refusal: a plug-in may answer kResultFalse and still have adapted its
    // buses to something near the request.
    refresh_bus_channels();
    return result;
}

// Gives 0 when the query fails without writing a value, which looks the same as an empty
// arrangement; buses() keeps the result code.
Vst::SpeakerArrangement Loaded_Plugin::bus_arrangement (Vst::BusDirection direction, int32 index) const
{
    Vst::SpeakerArrangement arrangement = 0;
    proc->getBusArrangement (direction, index, arrangement);
    return arrangement;
}

tresult Loaded_Plugin::activate_bus (Vst::BusDirection direction, int32 index, bool active)
{
    const auto result = comp->activateBus (Vst::kAudio, direction, index, active);
    auto& states = direction == Vst::kInput ? input_active : output_active;
    // The state follows the plug-in only when it accepted the change. The range check keeps an
    // index outside the list from being written, whatever the plug-in answered.
    if (result == kResultOk && index >= 0 && index < (int32) states.size())
        states[(size_t) index] = active;
    // Switching a stereo bus off takes its count from 2 to 0, and switching it on brings the 2
    // back.
    refresh_bus_channels();
    return result;
}

} // namespace vst3_host

// What every part of the console host shares: the SDK's names, reference
// counting for the host's own objects, and text for the SDK's values.
#pragma once

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/vsttypes.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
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
// As much of `text` as fits in `capacity` characters (at least one), always
// with a terminator: how the host fills a plug-in's string buffer.
void copy_utf16 (const std::u16string& text, Steinberg::char16* dest, size_t capacity);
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

} // namespace vst3_host

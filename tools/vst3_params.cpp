// Parameters and state: the controller's parameter list and values, and the
// component's and controller's state through a memory stream.
#include "vst3_plugin.h"
#include "vst3_internal.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vst3_host
{
using namespace Steinberg;

//==============================================================================
tresult PLUGIN_API Memory_Stream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
        return kInvalidArgument;
    // The position may lie beyond the end after a seek or a shrink, hence the floor of 0. With 10
    // bytes, a read of 4 at position 8 gets 2, and at position 12 it gets 0.
    const auto available = std::max<int64> (0, (int64) bytes.size() - position);
    const auto n = (int32) std::min<int64> (numBytes, available);
    if (n > 0)
        std::memcpy (buffer, bytes.data() + position, (size_t) n);
    position += n;
    // A short read still returns kResultOk, so this count is how the caller notices the end of the
    // data.
    if (numBytesRead != nullptr)
        *numBytesRead = n;
    return kResultOk;
}

tresult PLUGIN_API Memory_Stream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
        return kInvalidArgument;
    // Overwrites in place and grows only when the write passes the end. Writing 4 bytes at
    // position 12 of a 10-byte stream resizes it to 16 and leaves bytes 10 and 11 zero.
    if ((int64) bytes.size() < position + numBytes)
        bytes.resize ((size_t) (position + numBytes));
    if (numBytes > 0)
        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
    position += numBytes;
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API Memory_Stream::seek (int64 pos, int32 mode, int64* result)
{
    int64 target = 0;
    // The target is worked out apart from the position, so a refused seek changes nothing. From
    // the end, an offset of -4 in a 100-byte stream gives 96.
    switch (mode)
    {
        case kIBSeekSet: target = pos; break;
        case kIBSeekCur: target = position + pos; break;
        case kIBSeekEnd: target = (int64) bytes.size() + pos; break;
        default: return kInvalidArgument;
    }
    // Only a target before the start is refused; one beyond the end is allowed, and read and write
    // deal with it.
    if (target < 0)
        return kInvalidArgument;
    position = target;
    if (result != nullptr)
        *result = position;
    return kResultOk;
}

tresult PLUGIN_API Memory_Stream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;
    *pos = position;
    return kResultOk;
}

tresult PLUGIN_API Memory_Stream::getStreamSize (int64& size)
{
    size = (int64) bytes.size();
    return kResultOk;
}

tresult PLUGIN_API Memory_Stream::setStreamSize (int64 size)
{
    if (size < 0)
        return kInvalidArgument;
    // The position stays where it was, even if the stream now ends before it. Added bytes are
    // zero.
    bytes.resize ((size_t) size);
    return kResultOk;
}

//==============================================================================
namespace
{
// The whole of `text` as a decimal integer.
bool parse_integer (const std::string& text, long long& value)
{
    // For an empty text strtoll stops at once on the closing zero, which the test below would take
    // for a complete number.
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtoll (text.c_str(), &end, 10);
    // Something left over means the text was not a number as a whole: "12x" stops at the x and is
    // refused.
    return end != nullptr && *end == 0;
}

// The whole of `text` as a normalised value, 0..1.
bool parse_normalised (const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod (text.c_str(), &end);
    // strtod also reads "nan" and "inf", so finiteness is checked as well as the range. Both ends,
    // 0 and 1, are allowed.
    return end != nullptr && *end == 0 && std::isfinite (value) && value >= 0.0 && value <= 1.0;
}

std::optional<Param_Info> with_vst3_id (const std::vector<Param_Info>& all, long long id)
{
    // Compared as long long, so an ID with the top bit set stays positive, and -1 cannot match
    // 0xffffffff by wrapping.
    for (const auto& p : all)
        if ((long long) p.id == id)
            return p;
    return std::nullopt;
}

// JUCE's wrapper derives each VST3 ID from the parameter's string ID.
std::optional<Param_Info> with_juce_id (const std::vector<Param_Info>& all, const std::string& juce_id)
{
    const auto hash = (uint32) juce::String::fromUTF8 (juce_id.c_str()).hashCode();
    // The hash with its top bit cleared is tried first, then the full hash: 0x80000005 is looked
    // up as 5 and then as itself. When the top bit is clear, both candidates are the same.
    for (const auto candidate : { hash & 0x7fffffffu, hash })
        if (auto p = with_vst3_id (all, candidate))
            return p;
    return std::nullopt;
}

// The one parameter with this title, case-insensitive; with how many there
// are when not exactly one.
std::optional<Param_Info> with_title (const std::vector<Param_Info>& all, const std::string& title, int& matches)
{
    std::optional<Param_Info> found;
    matches = 0;
    const auto wanted = juce::String::fromUTF8 (title.c_str());
    for (const auto& p : all)
        if (wanted.equalsIgnoreCase (juce::String::fromUTF8 (p.title.c_str())))
        {
            found = p;
            ++matches;
        }
    // found holds the last match, which is the right one only if it was the sole match. The caller
    // uses matches to tell an ambiguous title from an unknown one.
    return matches == 1 ? found : std::nullopt;
}
} // namespace

std::vector<Param_Info> Loaded_Plugin::parameters() const
{
    std::vector<Param_Info> result;
    if (ctrl == nullptr)
        return result;
    const auto count = ctrl->getParameterCount();
    // A negative count from the plug-in would turn into a huge size here; the loop below simply
    // does not run for it.
    result.reserve ((size_t) std::max<int32> (0, count));
    for (int32 i = 0; i < count; ++i)
    {
        Vst::ParameterInfo raw {};
        if (ctrl->getParameterInfo (i, raw) != kResultOk)
            continue;
        Param_Info info;
        info.index = i;
        info.id = raw.id;
        info.title = to_utf8 (raw.title);
        info.short_title = to_utf8 (raw.shortTitle);
        info.units = to_utf8 (raw.units);
        info.flags = raw.flags;
        info.step_count = raw.stepCount;
        info.default_normalized = raw.defaultNormalizedValue;
        info.unit_id = raw.unitId;
        result.push_back (info);
    }
    return result;
}

std::optional<Param_Info> Loaded_Plugin::find_parameter (const std::string& name) const
{
    std::string ignored;
    return find_parameter (name, &ignored);
}

// Tries the ways to name a parameter in a fixed order: "#index", "id:N", the JUCE string ID, then
// the title. A name with one of the two prefixes is settled there and never falls through to the
// later steps, and a string ID wins over an equal title. Each call reads the whole parameter list
// again from the controller.
std::optional<Param_Info> Loaded_Plugin::find_parameter (const std::string& name, std::string* error) const
{
    const auto all = parameters();
    const auto refuse = [&] (const std::string& message) -> std::optional<Param_Info> {
        fail (error, message);
        return std::nullopt;
    };

    long long number = 0;
    // A lone "#" is not an index and goes on as an ordinary name.
    if (name.size() > 1 && name[0] == '#')
    {
        // The range is checked on the long long, before the cast could turn a negative number into
        // a large index.
        if (! parse_integer (name.substr (1), number) || number < 0 || number >= (long long) all.size())
            return refuse ("no parameter at index " + name.substr (1));
        return all[(size_t) number];
    }
    if (name.rfind ("id:", 0) == 0)
    {
        if (parse_integer (name.substr (3), number))
            if (auto p = with_vst3_id (all, number))
                return p;
        return refuse ("no parameter with VST3 ID " + name.substr (3));
    }
    if (auto p = with_juce_id (all, name))
        return p;

    int matches = 0;
    if (auto p = with_title (all, name, matches))
        return p;
    // No match at all falls through to the plain message below.
    if (matches > 1)
        return refuse ("\"" + name + "\" names " + std::to_string (matches) + " parameters; use #index or id:N");
    return refuse ("no parameter \"" + name + "\"");
}

std::string Loaded_Plugin::value_text (Vst::ParamID id, double normalized) const
{
    // No controller and a refused conversion both give an empty string, which looks the same as a
    // value whose text is empty.
    Vst::String128 text {};
    if (ctrl == nullptr || ctrl->getParamStringByValue (id, normalized, text) != kResultOk)
        return {};
    return to_utf8 (text);
}

std::optional<double> Loaded_Plugin::text_value (Vst::ParamID id, const std::string& text) const
{
    if (ctrl == nullptr)
        return std::nullopt;
    // The controller takes a pointer to non-const, zero-terminated text, so it gets a writable
    // copy of its own.
    auto wide = to_utf16 (text);
    std::vector<Vst::TChar> buffer (wide.begin(), wide.end());
    buffer.push_back (0);
    Vst::ParamValue value = 0.0;
    if (ctrl->getParamValueByString (id, buffer.data(), value) != kResultOk)
        return std::nullopt;
    return value;
}

double Loaded_Plugin::normalized_value (Vst::ParamID id) const
{
    // NaN stands for "no controller", since any number in 0..1 could be a real value.
    return ctrl != nullptr ? ctrl->getParamNormalized (id) : std::numeric_limits<double>::quiet_NaN();
}

double Loaded_Plugin::plain_value (Vst::ParamID id, double normalized) const
{
    return ctrl != nullptr ? ctrl->normalizedParamToPlain (id, normalized) : std::numeric_limits<double>::quiet_NaN();
}

// Reads "name=value" with an optional "@sample" at the end. "Gain=norm:0.25@4800" becomes the ID
// of Gain, the value 0.25 and sample 4800. The steps cut the text from the right: first the value
// from the name, then the sample from the value.
std::optional<Param_Point> Loaded_Plugin::parse_param_assignment (const std::string& assignment, std::string* error) const
{
    const auto refuse = [&] (const std::string& message) -> std::optional<Param_Point> {
        fail (error, message);
        return std::nullopt;
    };

    // The last '=' separates, so a name may contain one: "A=B=0.5" is the name "A=B" and the value
    // "0.5". With eq at 0 the name would be empty.
    const auto eq = assignment.rfind ('=');
    if (eq == std::string::npos || eq == 0)
        return refuse ("expected name=value in \"" + assignment + "\"");

    const auto name = assignment.substr (0, eq);
    auto value_text_part = assignment.substr (eq + 1);

    Param_Point point;
    // Without an '@' the point keeps its default sample. If there is one, what follows the last
    // '@' must be a whole number that is not negative.
    const auto at = value_text_part.rfind ('@');
    if (at != std::string::npos)
    {
        long long sample = 0;
        if (! parse_integer (value_text_part.substr (at + 1), sample) || sample < 0)
            return refuse ("bad sample position in \"" + assignment + "\"");
        point.sample = sample;
        value_text_part.resize (at);
    }

    std::string lookup_error;
    const auto param = find_parameter (name, &lookup_error);
    if (! param)
        return refuse (lookup_error);
    point.id = param->id;

    // The prefix passes by the plug-in's own text conversion and takes the number as it stands.
    if (value_text_part.rfind ("norm:", 0) == 0)
    {
        if (! parse_normalised (value_text_part.substr (5), point.normalized))
            return refuse ("normalised value must be a number in 0..1: \"" + value_text_part + "\"");
        return point;
    }

    // Any other text, such as "-6 dB", is for the plug-in to interpret; its answer is already
    // normalised.
    const auto v = text_value (param->id, value_text_part);
    if (! v || ! std::isfinite (*v))
        return refuse ("the plug-in does not accept \"" + value_text_part + "\" for \"" + param->title + "\"");
    point.normalized = *v;
    return point;
}

// Changes the controller's value only; nothing is queued for audio processing here.
tresult Loaded_Plugin::set_controller_value (Vst::ParamID id, double normalized)
{
    return ctrl != nullptr ? ctrl->setParamNormalized (id, normalized) : kNotInitialized;
}

//==============================================================================
std::vector<uint8_t> Loaded_Plugin::get_state() const
{
    auto stream = owned (new Memory_Stream());
    // An empty result can mean a failed getState as well as a state without bytes.
    if (comp->getState (stream) != kResultOk)
        return {};
    return stream->data();
}

tresult Loaded_Plugin::set_state (const std::vector<uint8_t>& bytes)
{
    auto stream = owned (new Memory_Stream (bytes));
    const auto result = comp->setState (stream);
    // If the component refuses the state, the controller is left untouched, so the two do not
    // drift apart.
    if (result != kResultOk)
        return result;
    // A separate controller is given the component's state too, so that it shows the same values.
    // It needs a stream of its own, because the component's reading has moved the position in the
    // first one. When both are one object, setState above has already done the work.
    if (! controller_is_component && ctrl != nullptr)
    {
        // The SDK's EditController answers kNotImplemented after doing its work.
        auto controller_stream = owned (new Memory_Stream (bytes));
        const auto controller_result = ctrl->setComponentState (controller_stream);
        if (controller_result != kResultOk && controller_result != kNotImplemented)
            return controller_result;
    }
    return result;
}

// This is the controller's own state, apart from the component state that set_state also passes to
// it. A missing controller and a failed call both give an empty vector.
std::vector<uint8_t> Loaded_Plugin::get_controller_state() const
{
    auto stream = owned (new Memory_Stream());
    if (ctrl == nullptr || ctrl->getState (stream) != kResultOk)
        return {};
    return stream->data();
}

tresult Loaded_Plugin::set_controller_state (const std::vector<uint8_t>& bytes)
{
    // Reported as an error here, whereas set_state does without a controller and still succeeds.
    if (ctrl == nullptr)
        return kNotInitialized;
    auto stream = owned (new Memory_Stream (bytes));
    return ctrl->setState (stream);
}

} // namespace vst3_host

/*
 * Turns VST3 values into readable text: UTF-16 strings, result codes, flag words, speaker
 * arrangements and raw bytes. Strings also go the other way, into UTF-16 and into fixed-size
 * buffers. Codes, flags and arrangements without a name here are printed as numbers, so an
 * unexpected value still shows up in full.
 */
#include "vst3_common.h"

#include <juce_core/juce_core.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace vst3_host
{
using namespace Steinberg;

// Reads up to the terminating zero; null gives an empty string.
std::string to_utf8 (const char16* text)
{
    if (text == nullptr)
        return {};
    // The cast below only holds while both character types have the same size.
    static_assert (sizeof (char16) == sizeof (juce::CharPointer_UTF16::CharType));
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text))).toStdString();
}

std::u16string to_utf16 (const std::string& text)
{
    const auto s = juce::String::fromUTF8 (text.c_str());
    // The pointer leads into storage held by s, so s has to live until the u16string has copied
    // the text. The copy ends at the first zero.
    const auto* p = reinterpret_cast<const char16_t*> (s.toUTF16().getAddress());
    return std::u16string (p);
}

// Capacity counts the terminator and must be at least 1, since capacity - 1 would wrap around at
// 0. A buffer of 128 takes up to 127 units; longer text is cut, and the result is terminated
// either way.
void copy_utf16 (const std::u16string& text, char16* dest, size_t capacity)
{
    const auto n = std::min (text.size(), capacity - 1);
    std::copy (text.begin(), text.begin() + (std::ptrdiff_t) n, dest);
    dest[n] = 0;
}

std::string tresult_name (tresult result)
{
    switch (result)
    {
        // kResultTrue has the same value, so it is printed as kResultOk too.
        case kResultOk:        return "kResultOk";
        case kResultFalse:     return "kResultFalse";
        case kNoInterface:     return "kNoInterface";
        case kInvalidArgument: return "kInvalidArgument";
        case kNotImplemented:  return "kNotImplemented";
        case kInternalError:   return "kInternalError";
        case kNotInitialized:  return "kNotInitialized";
        case kOutOfMemory:     return "kOutOfMemory";
        default:               return "tresult " + std::to_string (result);
    }
}

// Joins the names of the set bits in table order, then adds the bits no entry covers as one hex
// number. With the parameter table, 0x23 gives "automate|read-only|0x20".
static std::string flag_names (int32 flags, const std::vector<std::pair<int32, const char*>>& table)
{
    std::string text;
    int32 rest = flags;
    for (const auto& [bit, name] : table)
    {
        if ((flags & bit) != 0)
        {
            text += (text.empty() ? "" : "|");
            text += name;
            rest &= ~bit;
        }
    }
    if (rest != 0)
    {
        char buffer[32];
        // Going through unsigned prints a set top bit as 0x80000000 and not as a negative number.
        std::snprintf (buffer, sizeof buffer, "0x%x", (unsigned) rest);
        text += (text.empty() ? "" : "|");
        text += buffer;
    }
    // The text is empty only when no bit was set.
    return text.empty() ? "0" : text;
}

std::string restart_flag_names (int32 flags)
{
    return flag_names (flags, { { Vst::kReloadComponent, "kReloadComponent" },
                                { Vst::kIoChanged, "kIoChanged" },
                                { Vst::kParamValuesChanged, "kParamValuesChanged" },
                                { Vst::kLatencyChanged, "kLatencyChanged" },
                                { Vst::kParamTitlesChanged, "kParamTitlesChanged" },
                                { Vst::kMidiCCAssignmentChanged, "kMidiCCAssignmentChanged" },
                                { Vst::kNoteExpressionChanged, "kNoteExpressionChanged" },
                                { Vst::kIoTitlesChanged, "kIoTitlesChanged" },
                                { Vst::kPrefetchableSupportChanged, "kPrefetchableSupportChanged" },
                                { Vst::kRoutingInfoChanged, "kRoutingInfoChanged" } });
}

// For example, 0x10001 gives "automate|bypass".
std::string param_flag_names (int32 flags)
{
    using P = Vst::ParameterInfo;
    return flag_names (flags, { { P::kCanAutomate, "automate" },
                                { P::kIsReadOnly, "read-only" },
                                { P::kIsWrapAround, "wrap" },
                                { P::kIsList, "list" },
                                { P::kIsHidden, "hidden" },
                                { P::kIsProgramChange, "program" },
                                { P::kIsBypass, "bypass" } });
}

int speaker_count (Vst::SpeakerArrangement arrangement)
{
    // Each speaker is one bit, so this counts set bits: stereo, 0x3, gives 2.
    return (int) Vst::SpeakerArr::getChannelCount (arrangement);
}

std::string speaker_arrangement_name (Vst::SpeakerArrangement arrangement)
{
    namespace S = Vst::SpeakerArr;
    static const std::vector<std::pair<Vst::SpeakerArrangement, const char*>> names {
        { S::kEmpty, "empty" }, { S::kMono, "mono" }, { S::kStereo, "stereo" },
        { S::k30Cine, "3.0 cine" }, { S::k40Music, "4.0 quad" }, { S::k50, "5.0" },
        { S::k51, "5.1" }, { S::k71Cine, "7.1 cine" }, { S::k71Music, "7.1 music" }
    };
    // Compares the whole value, not the channel count, so the two 7.1 layouts stay apart. One that
    // is not listed, such as 0x103, comes out as "0x103 (3 ch)".
    for (const auto& [value, name] : names)
        if (value == arrangement)
            return name;

    char buffer[64];
    std::snprintf (buffer, sizeof buffer, "0x%llx (%d ch)", (unsigned long long) arrangement, speaker_count (arrangement));
    return buffer;
}

// Gives one line per 16 bytes: offset, hex values, then the same bytes as characters. 18 bytes
// make two lines, the second starting at 00000010; no bytes give an empty string.
std::string hex_dump (const std::vector<uint8_t>& bytes)
{
    std::string out;
    char line[128];
    for (size_t offset = 0; offset < bytes.size(); offset += 16)
    {
        // n is the write position in line. With an eight-digit offset a row takes 9 + 16 * 3 = 57
        // characters, well within the buffer.
        int n = std::snprintf (line, sizeof line, "%08zx ", offset);
        std::string ascii;
        for (size_t i = 0; i < 16; ++i)
        {
            if (offset + i < bytes.size())
            {
                const auto b = bytes[offset + i];
                n += std::snprintf (line + n, sizeof line - (size_t) n, " %02x", b);
                // Bytes outside printable ASCII become dots, so a newline or zero in the data
                // can't break the row.
                ascii += (b >= 32 && b < 127) ? (char) b : '.';
            }
            else
            {
                // Three spaces stand in for each byte a short last row lacks, which keeps its
                // character column in line with the rows above.
                n += std::snprintf (line + n, sizeof line - (size_t) n, "   ");
            }
        }
        out += line;
        out += "  |" + ascii + "|\n";
    }
    return out;
}

} // namespace vst3_host

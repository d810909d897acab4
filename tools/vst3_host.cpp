/*
 * Hosts one VST3 plug-in without a window: it loads the module, creates and connects component and
 * controller, runs audio through them and moves state, parameters and WAV files in and out.
 * Control runs from Vst3_Module::load() through Loaded_Plugin::create() and prepare() to
 * process(), which cuts the input into blocks for process_block(); the destructors undo this in
 * reverse. Attribute lists, messages, streams and parameter queues are the host objects the
 * plug-in works with on the way. Component_Handler records the plug-in's calls to the host under a
 * mutex, and Connection_Proxy can sit between the two halves to count their messages.
 */
#include "vst3_host.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>


namespace vst3_host
{
using namespace Steinberg;

//==============================================================================
std::string to_utf8 (const char16* text)
{
    // Null gives an empty string. Other text is read up to its zero terminator, so the caller must
    // supply one.
    if (text == nullptr)
        return {};
    // The cast below merely relabels the pointer, which works as long as both character types have
    // the same width.
    static_assert (sizeof (char16) == sizeof (juce::CharPointer_UTF16::CharType));
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text))).toStdString();
}

std::u16string to_utf16 (const std::string& text)
{
    const auto s = juce::String::fromUTF8 (text.c_str());
    // The UTF-16 text lives inside s, so s has to stay a named local until the returned string has
    // copied it. Copying stops at the first zero character.
    const auto* p = reinterpret_cast<const char16_t*> (s.toUTF16().getAddress());
    return std::u16string (p);
}

static void copy_utf16 (const std::u16string& text, char16* dest, size_t capacity)
{
    // One place is kept for the terminator: with capacity 10, a text of 14 characters is cut to 9
    // and the zero goes to index 9. A capacity of 0 would wrap around in the subtraction, so
    // callers rule it out first.
    const auto n = std::min (text.size(), capacity - 1);
    std::copy (text.begin(), text.begin() + (std::ptrdiff_t) n, dest);
    dest[n] = 0;
}

std::string tresult_name (tresult result)
{
    // The SDK gives kResultTrue the same value as kResultOk, so it prints as kResultOk. Codes
    // without a case fall through to their plain number.
    switch (result)
    {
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

// Joins the names of the set bits in table order and keeps what the table doesn't cover in rest.
// Restart flags 0x40c, for example, become "kParamValuesChanged|kLatencyChanged|0x400".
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
    // Bits without a name are shown together as one hex number, so a flag newer than the table
    // still appears in the output.
    if (rest != 0)
    {
        char buffer[32];
        std::snprintf (buffer, sizeof buffer, "0x%x", (unsigned) rest);
        text += (text.empty() ? "" : "|");
        text += buffer;
    }
    // No flags at all reads as "0" rather than as an empty string.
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
    return (int) Vst::SpeakerArr::getChannelCount (arrangement);
}

std::string speaker_arrangement_name (Vst::SpeakerArrangement arrangement)
{
    namespace S = Vst::SpeakerArr;
    // Built once, on the first call. An arrangement is a bit set of speakers, so the lookup needs
    // the exact value: two layouts with the same channel count stay distinct.
    static const std::vector<std::pair<Vst::SpeakerArrangement, const char*>> names {
        { S::kEmpty, "empty" }, { S::kMono, "mono" }, { S::kStereo, "stereo" },
        { S::k30Cine, "3.0 cine" }, { S::k40Music, "4.0 quad" }, { S::k50, "5.0" },
        { S::k51, "5.1" }, { S::k71Cine, "7.1 cine" }, { S::k71Music, "7.1 music" }
    };
    for (const auto& [value, name] : names)
        if (value == arrangement)
            return name;

    // An arrangement without a name shows its raw bits and channel count, which still tells two
    // unknown layouts apart.
    char buffer[64];
    std::snprintf (buffer, sizeof buffer, "0x%llx (%d ch)", (unsigned long long) arrangement, speaker_count (arrangement));
    return buffer;
}

std::string hex_dump (const std::vector<uint8_t>& bytes)
{
    std::string out;
    char line[128];
    // One row per 16 bytes: 17 bytes give rows at 00000000 and 00000010, the second with a single
    // byte. Empty input gives an empty string.
    for (size_t offset = 0; offset < bytes.size(); offset += 16)
    {
        // n is the write position in line. The offset column and 16 cells of three characters stay
        // far below the 128 characters available.
        int n = std::snprintf (line, sizeof line, "%08zx ", offset);
        std::string ascii;
        for (size_t i = 0; i < 16; ++i)
        {
            if (offset + i < bytes.size())
            {
                const auto b = bytes[offset + i];
                n += std::snprintf (line + n, sizeof line - (size_t) n, " %02x", b);
                // Bytes outside printable ASCII become dots, so control characters can't disturb
                // the terminal: 41 00 shows as "A.".
                ascii += (b >= 32 && b < 127) ? (char) b : '.';
            }
            else
            {
                // Three blanks take the place of a missing byte, which keeps the text column of a
                // short last row aligned with the rows above.
                n += std::snprintf (line + n, sizeof line - (size_t) n, "   ");
            }
        }
        out += line;
        out += "  |" + ascii + "|\n";
    }
    return out;
}

//==============================================================================
tresult PLUGIN_API Host_Attribute_List::setInt (AttrID id, int64 value)
{
    // The ID becomes a string key below, and a string can't be built from a null pointer. The
    // other accessors check it for the same reason.
    if (id == nullptr)
        return kInvalidArgument;
    // Replaces whatever the ID held before, even a value of another type, so an ID has one value
    // at a time.
    values[id] = value;
    return kResultTrue;
}

tresult PLUGIN_API Host_Attribute_List::getInt (AttrID id, int64& value)
{
    if (id == nullptr)
        return kInvalidArgument;
    const auto it = values.find (id);
    // Types are not converted: an ID set with setFloat() is not found by getInt(). On failure the
    // caller's value keeps its old content.
    if (it == values.end() || ! std::holds_alternative<int64> (it->second))
        return kResultFalse;
    value = std::get<int64> (it->second);
    return kResultTrue;
}

tresult PLUGIN_API Host_Attribute_List::setFloat (AttrID id, double value)
{
    if (id == nullptr)
        return kInvalidArgument;
    values[id] = value;
    return kResultTrue;
}

tresult PLUGIN_API Host_Attribute_List::getFloat (AttrID id, double& value)
{
    if (id == nullptr)
        return kInvalidArgument;
    const auto it = values.find (id);
    if (it == values.end() || ! std::holds_alternative<double> (it->second))
        return kResultFalse;
    value = std::get<double> (it->second);
    return kResultTrue;
}

tresult PLUGIN_API Host_Attribute_List::setString (AttrID id, const Vst::TChar* string)
{
    if (id == nullptr || string == nullptr)
        return kInvalidArgument;
    // Copies the characters up to the terminator, so the caller's buffer may go away after the
    // call.
    values[id] = std::u16string (reinterpret_cast<const char16_t*> (string));
    return kResultTrue;
}

tresult PLUGIN_API Host_Attribute_List::getString (AttrID id, Vst::TChar* string, uint32 sizeInBytes)
{
    // A buffer must hold at least one character, because copy_utf16() needs room for the
    // terminator.
    if (id == nullptr || string == nullptr || sizeInBytes < sizeof (Vst::TChar))
        return kInvalidArgument;
    const auto it = values.find (id);
    if (it == values.end() || ! std::holds_alternative<std::u16string> (it->second))
        return kResultFalse;
    // The size arrives in bytes but copy_utf16() counts characters: 20 bytes are 10 places, so at
    // most 9 characters and the zero. Longer text is cut and the call still succeeds.
    copy_utf16 (std::get<std::u16string> (it->second), string, sizeInBytes / sizeof (Vst::TChar));
    return kResultTrue;
}

tresult PLUGIN_API Host_Attribute_List::setBinary (AttrID id, const void* data, uint32 sizeInBytes)
{
    // Null data is accepted together with size 0 and stores an empty block.
    if (id == nullptr || (data == nullptr && sizeInBytes > 0))
        return kInvalidArgument;
    const auto* p = static_cast<const uint8_t*> (data);
    values[id] = std::vector<uint8_t> (p, p + sizeInBytes);
    return kResultTrue;
}

tresult PLUGIN_API Host_Attribute_List::getBinary (AttrID id, const void*& data, uint32& sizeInBytes)
{
    if (id == nullptr)
        return kInvalidArgument;
    const auto it = values.find (id);
    if (it == values.end() || ! std::holds_alternative<std::vector<uint8_t>> (it->second))
        return kResultFalse;
    const auto& bytes = std::get<std::vector<uint8_t>> (it->second);
    // Hands out a pointer into the stored block, not a copy. It goes stale once the same ID is set
    // again or the list is destroyed.
    data = bytes.data();
    sizeInBytes = (uint32) bytes.size();
    return kResultTrue;
}

Host_Message::Host_Message() : attributes (owned (new Host_Attribute_List())) {}

tresult PLUGIN_API Host_Application::getName (Vst::String128 name)
{
    // 128 is the length in characters of the String128 the caller passes, terminator included.
    copy_utf16 (u"Sol Vane Console Host", name, 128);
    return kResultOk;
}

tresult PLUGIN_API Host_Application::createInstance (TUID cid, TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;

    // Class ID and interface ID must both name the same interface; asking for a message class
    // through some other interface is turned down.
    const auto wants = [&] (const FUID& interface_id) {
        return FUnknownPrivate::iidEqual (cid, interface_id) && FUnknownPrivate::iidEqual (iid, interface_id);
    };

    // There is no addRef() on the new object: the reference it is created with passes to the
    // plug-in, which has to release it.
    if (wants (Vst::IMessage::iid))
    {
        *obj = static_cast<Vst::IMessage*> (new Host_Message());
        return kResultTrue;
    }
    if (wants (Vst::IAttributeList::iid))
    {
        *obj = static_cast<Vst::IAttributeList*> (new Host_Attribute_List());
        return kResultTrue;
    }
    // An unknown class leaves *obj null, as set above, so the caller doesn't pick up a stale
    // pointer.
    return kResultFalse;
}

//==============================================================================
Connection_Proxy::Connection_Proxy (Vst::IConnectionPoint* src) : source (src) {}

// The source is told to connect to the proxy instead of to other. From then on its messages arrive
// in notify(), which counts them and passes them to destination.
tresult PLUGIN_API Connection_Proxy::connect (Vst::IConnectionPoint* other)
{
    if (other == nullptr)
        return kInvalidArgument;
    // A proxy serves one destination at a time. A second connect() is refused until disconnect()
    // has cleared the first.
    if (destination != nullptr)
        return kResultFalse;

    // The destination must be known before the source connects: a source may
    // send its first message from inside connect().
    destination = other;
    const auto result = source->connect (this);
    // A refused connection is undone, so disconnect_both() later finds nothing to take down.
    if (result != kResultTrue)
        destination = nullptr;
    return result;
}

tresult PLUGIN_API Connection_Proxy::disconnect (Vst::IConnectionPoint* other)
{
    // The caller must name the destination currently connected; another pointer, or a proxy that
    // isn't connected, counts as a bad argument.
    if (other == nullptr || other != destination.get())
        return kInvalidArgument;
    // The source lets go first, while destination is still set, so a message it sends from inside
    // disconnect() still gets through.
    if (source != nullptr)
        source->disconnect (this);
    destination = nullptr;
    return kResultTrue;
}

tresult PLUGIN_API Connection_Proxy::notify (Vst::IMessage* message)
{
    if (destination == nullptr)
        return kResultFalse;
    // Counted before delivery, so a message the destination rejects is included. One that arrives
    // without a destination is not.
    ++forwarded;
    return destination->notify (message);
}

bool Connection_Proxy::disconnect_both()
{
    // Without a connection this does nothing and returns false, which makes a second call during
    // teardown harmless.
    if (destination == nullptr)
        return false;
    return disconnect (destination.get()) == kResultTrue;
}

//==============================================================================
void Component_Handler::add (Handler_Event event)
{
    {
        // The list and restart_seen change under one lock, so a thread that sees a flag also finds
        // its event.
        std::lock_guard<std::mutex> guard (lock);
        recorded.push_back (event);
        if (event.kind == Handler_Event::Kind::restart)
            restart_seen |= event.flags;
    }
    // Waking the waiters after the lock is released spares them from blocking at once on the mutex
    // they need.
    changed.notify_all();
}

tresult PLUGIN_API Component_Handler::beginEdit (Vst::ParamID id)
{
    add ({ Handler_Event::Kind::begin_edit, id, 0.0, 0 });
    return kResultOk;
}

tresult PLUGIN_API Component_Handler::performEdit (Vst::ParamID id, Vst::ParamValue value)
{
    // The one edit event that carries a value, which is the normalised one the plug-in sent. Begin
    // and end events hold 0.0 in that field.
    add ({ Handler_Event::Kind::perform_edit, id, value, 0 });
    return kResultOk;
}

tresult PLUGIN_API Component_Handler::endEdit (Vst::ParamID id)
{
    add ({ Handler_Event::Kind::end_edit, id, 0.0, 0 });
    return kResultOk;
}

tresult PLUGIN_API Component_Handler::restartComponent (int32 flags)
{
    add ({ Handler_Event::Kind::restart, 0, 0.0, flags });
    return kResultOk;
}

tresult PLUGIN_API Component_Handler::setDirty (TBool state)
{
    // The event has no boolean field, so the state travels in value as 1.0 or 0.0.
    add ({ Handler_Event::Kind::set_dirty, 0, state ? 1.0 : 0.0, 0 });
    return kResultOk;
}

tresult PLUGIN_API Component_Handler::requestOpenEditor (FIDString)
{
    add ({ Handler_Event::Kind::open_editor, 0, 0.0, 0 });
    return kResultFalse;   // no editor windows in a console host
}

tresult PLUGIN_API Component_Handler::startGroupEdit()
{
    add ({ Handler_Event::Kind::start_group, 0, 0.0, 0 });
    return kResultOk;
}

tresult PLUGIN_API Component_Handler::finishGroupEdit()
{
    add ({ Handler_Event::Kind::finish_group, 0, 0.0, 0 });
    return kResultOk;
}

tresult PLUGIN_API Component_Handler::queryInterface (const TUID iid, void** obj)
{
    // These two IDs are handled before the base class gets them, because Com_Object would grant
    // IContextInfoProvider2 whether or not a context is on offer.
    const bool context_iid = FUnknownPrivate::iidEqual (iid, Presonus::IContextInfoProvider::iid)
                          || FUnknownPrivate::iidEqual (iid, Presonus::IContextInfoProvider2::iid);
    if (context_iid)
    {
        // offers_context() locks the mutex itself, and the mutex isn't recursive, so this method
        // must not hold it here.
        if (! offers_context())
        {
            *obj = nullptr;
            return kNoInterface;
        }
        addRef();
        *obj = static_cast<Presonus::IContextInfoProvider2*> (this);
        return kResultOk;
    }
    return Com_Object::queryInterface (iid, obj);
}

static std::string context_id (FIDString id)
{
    // A null ID becomes an empty name, which keeps the call in the record without building a
    // string from null.
    return id != nullptr ? std::string (id) : std::string();
}

tresult PLUGIN_API Component_Handler::getContextInfoValue (int32& value, FIDString id)
{
    std::lock_guard<std::mutex> guard (lock);
    const auto name = context_id (id);
    // The record starts as kResultFalse and is stored on every path, so refused calls appear in
    // context_calls() too.
    Context_Call call { Context_Call::Kind::get_int, name };
    const std::map<std::string, int32> values { { "color", fake_track.colour }, { "mute", fake_track.mute },
                                                { "solo", fake_track.solo }, { "index", fake_track.index } };
    const auto it = values.find (name);
    // Two conditions must hold: the track answers this ID, and the ID names an integer. "name" is
    // answered by default but fails here, as it is text. On failure value is left alone.
    if (fake_track.answered.count (name) != 0 && it != values.end())
    {
        value = it->second;
        call.result = kResultOk;
    }
    calls.push_back (call);
    return call.result;
}

tresult PLUGIN_API Component_Handler::getContextInfoString (Vst::TChar* string, int32 max_chars, FIDString id)
{
    std::lock_guard<std::mutex> guard (lock);
    const auto name = context_id (id);
    Context_Call call { Context_Call::Kind::get_string, name };
    if (name == "name" && fake_track.answered.count (name) != 0 && string != nullptr && max_chars > 0)
    {
        const auto text = to_utf16 (fake_track.name);
        // A well-behaved host keeps one place for the terminator. With max_chars 8 and a name of
        // 10 characters, 7 are copied and index 7 gets the zero; with unterminated_names all 8
        // places are filled.
        const auto fits = (size_t) max_chars - (fake_track.unterminated_names ? 0 : 1);
        const auto n = std::min (text.size(), fits);
        std::copy (text.begin(), text.begin() + (std::ptrdiff_t) n, string);
        // When the name fills the whole buffer, index n lies just past its end, so no terminator
        // may be written.
        if (n < (size_t) max_chars)
            string[n] = 0;
        call.result = kResultOk;
    }
    calls.push_back (call);
    return call.result;
}

tresult PLUGIN_API Component_Handler::getContextInfoValue (double&, FIDString id)
{
    std::lock_guard<std::mutex> guard (lock);
    // The track has no floating-point values, so these calls are recorded and refused. The
    // caller's value isn't changed.
    calls.push_back ({ Context_Call::Kind::get_float, context_id (id) });
    return kResultFalse;
}

tresult PLUGIN_API Component_Handler::setContextInfoValue (FIDString id, double value)
{
    std::lock_guard<std::mutex> guard (lock);
    calls.push_back ({ Context_Call::Kind::set_float, context_id (id), value });
    return kResultFalse;
}

tresult PLUGIN_API Component_Handler::setContextInfoValue (FIDString id, int32 value)
{
    std::lock_guard<std::mutex> guard (lock);
    const auto name = context_id (id);
    Context_Call call { Context_Call::Kind::set_int, name, (double) value };
    // An answered ID isn't enough to be writable: "index" can be read, but setting it changes
    // nothing and reports kResultFalse.
    if (fake_track.answered.count (name) != 0)
    {
        if (name == "mute")
            fake_track.mute = value;
        else if (name == "solo")
            fake_track.solo = value;
        else if (name == "color")
            fake_track.colour = value;
        if (name == "mute" || name == "solo" || name == "color")
            call.result = kResultOk;
    }
    calls.push_back (call);
    return call.result;
}

tresult PLUGIN_API Component_Handler::setContextInfoString (FIDString id, Vst::TChar* string)
{
    std::lock_guard<std::mutex> guard (lock);
    const auto name = context_id (id);
    Context_Call call { Context_Call::Kind::set_string, name };
    // Converted before the checks, so the record shows the text of a refused call as well.
    // to_utf8() turns a null string into an empty one.
    call.text = to_utf8 (string);
    if (name == "name" && fake_track.answered.count (name) != 0 && string != nullptr)
    {
        // Kept in fake_track, so later reads by the plug-in and the copy from track() show the new
        // name.
        fake_track.name = call.text;
        call.result = kResultOk;
    }
    calls.push_back (call);
    return call.result;
}

void Component_Handler::offer_context (const Fake_Track& track)
{
    std::lock_guard<std::mutex> guard (lock);
    // Takes a copy, replacing anything the plug-in changed on the previous track. Calling it again
    // switches tracks without clearing the recorded calls.
    fake_track = track;
    context_offered = true;
}

void Component_Handler::withdraw_context()
{
    std::lock_guard<std::mutex> guard (lock);
    context_offered = false;
}

bool Component_Handler::offers_context() const
{
    std::lock_guard<std::mutex> guard (lock);
    return context_offered;
}

Fake_Track Component_Handler::track() const
{
    std::lock_guard<std::mutex> guard (lock);
    return fake_track;
}

std::vector<Context_Call> Component_Handler::context_calls() const
{
    std::lock_guard<std::mutex> guard (lock);
    return calls;
}

void Component_Handler::clear_context_calls()
{
    std::lock_guard<std::mutex> guard (lock);
    calls.clear();
}

std::vector<Handler_Event> Component_Handler::events() const
{
    std::lock_guard<std::mutex> guard (lock);
    return recorded;
}

int32 Component_Handler::restart_flags() const
{
    std::lock_guard<std::mutex> guard (lock);
    return restart_seen;
}

bool Component_Handler::wait_for_restart (int32 flags, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> guard (lock);
    // The condition is tested before the first wait, so flags seen earlier count at once. Separate
    // restarts may supply the bits: 0x4 and later 0x8 satisfy 0xc. On timeout the result is
    // whatever the condition says then.
    return changed.wait_for (guard, timeout, [&] { return (restart_seen & flags) == flags; });
}

void Component_Handler::clear()
{
    std::lock_guard<std::mutex> guard (lock);
    // Empties the event list and the flags together, so the next wait_for_restart() reacts to new
    // restarts. Context calls are kept.
    recorded.clear();
    restart_seen = 0;
}

//==============================================================================
tresult PLUGIN_API Memory_Stream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
        return kInvalidArgument;
    // A seek may have left position beyond the end, which would make this difference negative;
    // clamping turns that into a read of nothing.
    const auto available = std::max<int64> (0, (int64) bytes.size() - position);
    // A read near the end comes back short and still succeeds: 4 bytes asked for at position 8 of
    // 10 give 2. The caller learns of it through numBytesRead.
    const auto n = (int32) std::min<int64> (numBytes, available);
    if (n > 0)
        std::memcpy (buffer, bytes.data() + position, (size_t) n);
    position += n;
    if (numBytesRead != nullptr)
        *numBytesRead = n;
    return kResultOk;
}

tresult PLUGIN_API Memory_Stream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
        return kInvalidArgument;
    // Grows the buffer to the end of the write. If a seek went past the old end, the gap is filled
    // with zeros: 2 bytes written at position 10 of a 4-byte stream give 12 bytes, with 4 to 9
    // zero.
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
    // Each mode measures pos from another base: the start, the current position or the end. In a
    // 10-byte stream, kIBSeekEnd with -4 goes to 6.
    switch (mode)
    {
        case kIBSeekSet: target = pos; break;
        case kIBSeekCur: target = position + pos; break;
        case kIBSeekEnd: target = (int64) bytes.size() + pos; break;
        default: return kInvalidArgument;
    }
    // A target before the start is refused and position stays as it was. A target beyond the end
    // is accepted, and read() and write() both cope with it.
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
    // Growing adds zero bytes, shrinking drops the tail. The position doesn't move, so it may end
    // up past the new end.
    bytes.resize ((size_t) size);
    return kResultOk;
}

//==============================================================================
Param_Value_Queue::Param_Value_Queue (Vst::ParamID param_id) : id (param_id) { points.reserve (16); }

tresult PLUGIN_API Param_Value_Queue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    // Valid indices run from 0 to the number of points less one. Otherwise the caller's variables
    // keep their content.
    if (index < 0 || index >= (int32) points.size())
        return kResultFalse;
    sampleOffset = points[(size_t) index].first;
    value = points[(size_t) index].second;
    return kResultTrue;
}

tresult PLUGIN_API Param_Value_Queue::addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    // Keep points ordered by offset; a point at an existing offset replaces it.
    auto it = std::lower_bound (points.begin(), points.end(), sampleOffset,
                                [] (const auto& p, int32 offset) { return p.first < offset; });
    // With points at 0 and 64, adding 32 inserts it at index 1, while adding 64 overwrites the
    // second point. One point per offset means the latest value for a sample wins.
    if (it != points.end() && it->first == sampleOffset)
        it->second = value;
    else
        it = points.insert (it, { sampleOffset, value });
    // The index holds until the next insertion, since a point added at an earlier offset shifts
    // the later ones along.
    index = (int32) (it - points.begin());
    return kResultTrue;
}

void Param_Value_Queue::reset (Vst::ParamID new_id)
{
    id = new_id;
    // Clearing keeps the vector's memory, so a recycled queue can usually take its points without
    // allocating.
    points.clear();
}

Parameter_Changes::Parameter_Changes() { queues.reserve (256); }

Vst::IParamValueQueue* PLUGIN_API Parameter_Changes::getParameterData (int32 index)
{
    // Slots from used upwards may still hold queues from an earlier block. They are spare and must
    // not be visible to the plug-in.
    if (index < 0 || index >= used)
        return nullptr;
    return queues[(size_t) index].get();
}

Vst::IParamValueQueue* PLUGIN_API Parameter_Changes::addParameterData (const Vst::ParamID& id, int32& index)
{
    // An ID that already has a queue gets that queue back, so all points for a parameter within
    // one block end up in a single ordered list.
    for (int32 i = 0; i < used; ++i)
    {
        if (queues[(size_t) i]->getParameterId() == id)
        {
            index = i;
            return queues[(size_t) i].get();
        }
    }
    // used is never greater than queues.size(). Below it a spare queue is renamed and emptied; a
    // new one is created when no spare is left.
    if (used == (int32) queues.size())
        queues.push_back (owned (new Param_Value_Queue (id)));
    else
        queues[(size_t) used]->reset (id);
    index = used++;
    // The pointer is borrowed, without an added reference. It survives growth of the vector,
    // because the vector holds pointers to the queues rather than the queues themselves.
    return queues[(size_t) index].get();
}

void Parameter_Changes::add (Vst::ParamID id, int32 sample_offset, double value)
{
    int32 queue_index = 0, point_index = 0;
    if (auto* queue = addParameterData (id, queue_index))
        queue->addPoint (sample_offset, value, point_index);
}

std::map<Vst::ParamID, double> Parameter_Changes::last_values()
{
    std::map<Vst::ParamID, double> values;
    for (int32 i = 0; i < used; ++i)
    {
        auto& queue = *queues[(size_t) i];
        int32 offset = 0;
        double value = 0.0;
        // Points are sorted by offset, so the last one is the value the parameter has at the end
        // of the block. Queues without points are left out.
        if (queue.getPointCount() > 0 && queue.getPoint (queue.getPointCount() - 1, offset, value) == kResultTrue)
            values[queue.getParameterId()] = value;
    }
    return values;
}

//==============================================================================
Audio Audio::silence (int num_channels, int64_t length, double rate)
{
    Audio audio;
    audio.sample_rate = rate;
    // Negative counts and lengths are treated as 0, since they would turn into huge sizes when
    // cast to size_t.
    audio.channels.assign ((size_t) std::max (0, num_channels), std::vector<float> ((size_t) std::max<int64_t> (0, length), 0.0f));
    return audio;
}

static juce::File file_for (const std::string& path)
{
    // Relative paths start from the working directory; JUCE's getChildFile() takes an absolute
    // path as it is.
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
}

bool read_wav (const std::string& path, Audio& audio, std::string* error)
{
    const auto file = file_for (path);
    auto stream = file.createInputStream();
    if (stream == nullptr)
    {
        if (error) *error = "cannot open " + path;
        return false;
    }

    juce::WavAudioFormat format;
    // The reader takes over the stream. Passing true makes JUCE delete it if no reader can be
    // made, so giving up ownership leaks nothing on failure.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));
    if (reader == nullptr)
    {
        if (error) *error = path + " is not a WAV file JUCE can read";
        return false;
    }

    const auto length = (int64_t) reader->lengthInSamples;
    const auto channels = (int) reader->numChannels;
    // The JUCE buffer below counts samples in an int, which limits a file to 2147483647 samples
    // per channel, about 12.4 hours at 48 kHz.
    if (channels <= 0 || length < 0 || length > (int64_t) std::numeric_limits<int>::max())
    {
        if (error) *error = path + ": unsupported channel count or length";
        return false;
    }

    juce::AudioBuffer<float> buffer (channels, (int) length);
    // A file without samples skips the read and gives channels of length 0, which counts as
    // success.
    if (length > 0 && ! reader->read (&buffer, 0, (int) length, 0, true, true))
    {
        if (error) *error = "read error in " + path;
        return false;
    }

    // The caller's audio is first touched here, so it keeps its old content when opening or
    // reading fails.
    audio.sample_rate = reader->sampleRate;
    audio.channels.assign ((size_t) channels, {});
    for (int c = 0; c < channels; ++c)
        audio.channels[(size_t) c].assign (buffer.getReadPointer (c), buffer.getReadPointer (c) + length);
    return true;
}

bool write_wav (const std::string& path, const Audio& audio, int bits, std::string* error)
{
    if (bits != 16 && bits != 24 && bits != 32)
    {
        if (error) *error = "bits must be 16, 24 or 32";
        return false;
    }
    if (audio.num_channels() <= 0)
    {
        if (error) *error = "no channels to write";
        return false;
    }

    const auto file = file_for (path);
    // A JUCE output stream appends to an existing file, so the old file is deleted first. It is
    // gone even if a later step fails.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
    {
        if (error) *error = "cannot create " + path;
        return false;
    }

    juce::WavAudioFormat format;
    // The writer gets a plain pointer because JUCE leaves the stream to the caller when it returns
    // null. Until the release below, the unique_ptr still cleans up.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), audio.sample_rate, (unsigned) audio.num_channels(), bits, {}, 0));
    if (writer == nullptr)
    {
        if (error) *error = "cannot write WAV with these settings";
        return false;
    }
    stream.release();   // the writer owns it now

    std::vector<const float*> pointers ((size_t) audio.num_channels());
    const int64_t chunk = 1 << 16;
    // Writes at most 65536 samples per call, so the count fits an int for long audio too: 150000
    // samples go out as 65536, 65536 and 18928.
    for (int64_t pos = 0; pos < audio.length(); pos += chunk)
    {
        const auto n = (int) std::min (chunk, audio.length() - pos);
        // The writer reads n samples from each pointer, so all channels must be at least
        // audio.length() long.
        for (size_t c = 0; c < pointers.size(); ++c)
            pointers[c] = audio.channels[c].data() + pos;
        if (! writer->writeFromFloatArrays (pointers.data(), audio.num_channels(), n))
        {
            if (error) *error = "write error in " + path;
            return false;
        }
    }
    return true;
}

//==============================================================================
static bool is_directory (const std::string& path)
{
    struct stat st {};
    return ::stat (path.c_str(), &st) == 0 && S_ISDIR (st.st_mode);
}

static bool is_file (const std::string& path)
{
    struct stat st {};
    return ::stat (path.c_str(), &st) == 0 && S_ISREG (st.st_mode);
}

std::shared_ptr<Vst3_Module> Vst3_Module::load (const std::string& path, std::string* error)
{
    // A path that isn't a directory is taken to be the binary itself.
    std::string so = path;
    if (is_directory (path))
    {
        auto bundle = path;
        // Trailing slashes must go, or the name after the last slash would be empty. The size
        // check leaves "/" alone.
        while (bundle.size() > 1 && bundle.back() == '/')
            bundle.pop_back();
        // Without a slash find_last_of() returns npos, and adding 1 wraps to 0, so the whole path
        // is the name.
        auto name = bundle.substr (bundle.find_last_of ('/') + 1);
        if (name.size() > 5 && name.compare (name.size() - 5, 5, ".vst3") == 0)
            name.resize (name.size() - 5);
        // "plugins/Foo.vst3/" leads to "plugins/Foo.vst3/Contents/x86_64-linux/Foo.so": the binary
        // carries the bundle's name without its extension.
        so = bundle + "/Contents/x86_64-linux/" + name + ".so";
    }
    if (! is_file (so))
    {
        if (error) *error = "no plug-in binary at " + so;
        return nullptr;
    }

    // From here on an early return destroys the module, and its destructor takes back as much as
    // has been done.
    std::shared_ptr<Vst3_Module> module (new Vst3_Module());
    module->so_path = so;
    // RTLD_NOW makes unresolved symbols fail here rather than in the middle of a later call.
    // RTLD_LOCAL keeps the plug-in's symbols from serving libraries loaded afterwards.
    module->handle = ::dlopen (so.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module->handle == nullptr)
    {
        const char* message = ::dlerror();
        if (error) *error = std::string ("dlopen failed: ") + (message != nullptr ? message : "?");
        return nullptr;
    }

    using Entry = bool (*) (void*);
    if (auto entry = reinterpret_cast<Entry> (::dlsym (module->handle, "ModuleEntry")))
    {
        if (! entry (module->handle))
        {
            if (error) *error = "ModuleEntry returned false";
            return nullptr;
        }
        // Set after ModuleEntry has succeeded, so the destructor calls ModuleExit just for a
        // module that was really entered.
        module->entered = true;
    }
    else
    {
        if (error) *error = "the module exports no ModuleEntry";
        return nullptr;
    }

    using Get_Factory = IPluginFactory* (PLUGIN_API*) ();
    auto get_factory = reinterpret_cast<Get_Factory> (::dlsym (module->handle, "GetPluginFactory"));
    if (get_factory == nullptr)
    {
        if (error) *error = "the module exports no GetPluginFactory";
        return nullptr;
    }
    // GetPluginFactory returns a reference that belongs to the caller; owned() takes it over
    // without adding another.
    module->plugin_factory = owned (get_factory());
    if (module->plugin_factory == nullptr)
    {
        if (error) *error = "GetPluginFactory returned null";
        return nullptr;
    }
    return module;
}

Vst3_Module::~Vst3_Module()
{
    // The factory's code lives in the library, so it has to be released before ModuleExit and well
    // before dlclose(), after which the call would jump into unmapped memory.
    plugin_factory = nullptr;
    if (handle != nullptr)
    {
        if (entered)
            if (auto exit = reinterpret_cast<bool (*)()> (::dlsym (handle, "ModuleExit")))
                exit();
        ::dlclose (handle);
    }
}

Factory_Info Vst3_Module::factory_info() const
{
    Factory_Info info;
    PFactoryInfo raw {};
    // If the factory gives no information, the returned fields keep their defaults and the caller
    // gets no error.
    if (plugin_factory->getFactoryInfo (&raw) == kResultOk)
    {
        info.vendor = raw.vendor;
        info.url = raw.url;
        info.email = raw.email;
        info.flags = raw.flags;
    }
    return info;
}

std::vector<Class_Info> Vst3_Module::classes() const
{
    std::vector<Class_Info> result;
    // IPluginFactory2 is optional. Without it, or when it fails for a class, has_info2 and the
    // fields that go with it keep their defaults.
    FUnknownPtr<IPluginFactory2> factory2 (plugin_factory);
    const auto count = plugin_factory->countClasses();
    for (int32 i = 0; i < count; ++i)
    {
        PClassInfo raw {};
        if (plugin_factory->getClassInfo (i, &raw) != kResultOk)
            continue;

        Class_Info info;
        // Keeps the factory's own index, because skipped classes make it differ from the position
        // in the result. Loaded_Plugin::start() selects by this index.
        info.index = i;
        // A class ID prints as 32 hex digits, plus one place for the terminator.
        char cid[33] = {};
        FUID::fromTUID (raw.cid).toString (cid);
        info.cid = cid;
        info.category = raw.category;
        info.name = raw.name;
        info.cardinality = raw.cardinality;

        PClassInfo2 raw2 {};
        if (factory2 && factory2->getClassInfo2 (i, &raw2) == kResultOk)
        {
            info.has_info2 = true;
            info.class_flags = raw2.classFlags;
            info.sub_categories = raw2.subCategories;
            info.vendor = raw2.vendor;
            info.version = raw2.version;
            info.sdk_version = raw2.sdkVersion;
        }
        result.push_back (info);
    }
    return result;
}

//==============================================================================
std::unique_ptr<Loaded_Plugin> Loaded_Plugin::create (std::shared_ptr<Vst3_Module> module, std::string* error)
{
    return create (std::move (module), Options {}, error);
}

std::unique_ptr<Loaded_Plugin> Loaded_Plugin::create (std::shared_ptr<Vst3_Module> module, const Options& options, std::string* error)
{
    if (module == nullptr)
    {
        if (error) *error = "no module";
        return nullptr;
    }
    std::unique_ptr<Loaded_Plugin> plugin (new Loaded_Plugin());
    // The plug-in shares ownership of the module, so the library stays loaded at least as long as
    // the plug-in object exists.
    plugin->owning_module = std::move (module);
    // When start() fails halfway, the destructor cleans up. The initialised flags tell it which
    // sides need terminate().
    if (! plugin->start (options, error))
        return nullptr;
    return plugin;
}

bool Loaded_Plugin::start (const Options& options, std::string* error)
{
    const auto fail = [&] (const std::string& message) {
        if (error) *error = message;
        return false;
    };

    ui_thread = std::this_thread::get_id();
    auto* factory = owning_module->factory();
    const auto all = owning_module->classes();
    const Class_Info* chosen = nullptr;
    // A negative class_index takes the first audio effect class. Otherwise the class with exactly
    // that index is taken, whatever its category. chosen points into all, so all must outlive it.
    for (const auto& info : all)
        if ((options.class_index < 0 && info.category == kVstAudioEffectClass) || info.index == options.class_index)
        {
            chosen = &info;
            break;
        }
    if (chosen == nullptr)
        return fail ("the factory has no audio module class");

    // Class_Info holds the ID as text, but createInstance() needs the binary form, so the class is
    // looked up again.
    PClassInfo raw {};
    factory->getClassInfo (chosen->index, &raw);

    host_context = owned (new Host_Application());
    component_handler = owned (new Component_Handler());
    // Offered before the controller gets the handler, because a plug-in may ask for the context
    // from inside setComponentHandler().
    if (options.presonus_track)
        component_handler->offer_context (*options.presonus_track);
    empty_changes = owned (new Parameter_Changes());
    out_changes = owned (new Parameter_Changes());
    input_events = owned (new Event_List());
    output_events = owned (new Event_List());

    void* obj = nullptr;
    if (factory->createInstance (raw.cid, Vst::IComponent::iid, &obj) != kResultOk || obj == nullptr)
        return fail ("createInstance of the component failed");
    comp = owned (static_cast<Vst::IComponent*> (obj));

    if (comp->initialize (host_context.get()) != kResultOk)
        return fail ("IComponent::initialize failed");
    // Set straight after initialize() succeeds, so each failure further down still leads to a
    // matching terminate() in the destructor.
    component_initialized = true;

    proc = FUnknownPtr<Vst::IAudioProcessor> (comp);
    if (proc == nullptr)
        return fail ("the component has no IAudioProcessor");

    // A plug-in may implement component and controller in one object. That object is already
    // initialised, so controller_initialized stays false and it isn't initialised or terminated a
    // second time.
    if (auto single = FUnknownPtr<Vst::IEditController> (comp))
    {
        ctrl = single;
        controller_is_component = true;
    }
    else
    {
        TUID controller_cid;
        // With separate halves, the component names the class of its controller, and the same
        // factory creates it.
        if (comp->getControllerClassId (controller_cid) != kResultOk)
            return fail ("the component names no controller class");
        obj = nullptr;
        if (factory->createInstance (controller_cid, Vst::IEditController::iid, &obj) != kResultOk || obj == nullptr)
            return fail ("createInstance of the controller failed");
        ctrl = owned (static_cast<Vst::IEditController*> (obj));
        if (ctrl->initialize (host_context.get()) != kResultOk)
            return fail ("IEditController::initialize failed");
        controller_initialized = true;
    }

    using Order = Options::Handler_Order;
    // The order matters to the plug-in: here the handler is in place while connect() runs, so the
    // controller can already call the host when the first messages arrive.
    if (options.handler_order == Order::before_connect)
        ctrl->setComponentHandler (component_handler.get());

    if (! controller_is_component)
    {
        FUnknownPtr<Vst::IConnectionPoint> component_cp (comp), controller_cp (ctrl);
        // Both halves must offer a connection point; otherwise they stay unconnected and loading
        // goes on.
        if (component_cp && controller_cp)
        {
            if (options.connect_through_proxies)
            {
                // There is one proxy per direction, each named after its source. A message from
                // the component goes through component_to_controller and reaches the controller's
                // notify().
                component_to_controller = owned (new Connection_Proxy (component_cp));
                controller_to_component = owned (new Connection_Proxy (controller_cp));
                component_to_controller->connect (controller_cp);
                controller_to_component->connect (component_cp);
            }
            else
            {
                // Both ends are remembered, as terminate_controller() needs them to disconnect the
                // same pair.
                direct_component_cp = component_cp;
                direct_controller_cp = controller_cp;
                component_cp->connect (controller_cp);
                controller_cp->connect (component_cp);
            }
        }
    }

    if (options.handler_order == Order::after_connect)
        ctrl->setComponentHandler (component_handler.get());

    if (! controller_is_component)
    {
        // The controller starts from the component's state, as in a DAW.
        auto stream = owned (new Memory_Stream());
        if (comp->getState (stream) == kResultOk)
        {
            // Writing left the position at the end of the stream. Without going back, the
            // controller would read nothing.
            stream->seek (0, IBStream::kIBSeekSet, nullptr);
            ctrl->setComponentState (stream);
        }
    }

    // Main buses on, the others as the plug-in proposes.
    for (const auto direction : { Vst::kInput, Vst::kOutput })
    {
        const auto count = comp->getBusCount (Vst::kAudio, direction);
        auto& active = direction == Vst::kInput ? input_active : output_active;
        active.assign ((size_t) std::max<int32> (0, count), false);
        for (int32 i = 0; i < count; ++i)
        {
            Vst::BusInfo info {};
            comp->getBusInfo (Vst::kAudio, direction, i, info);
            // A stereo effect with an optional side-chain typically starts with bus 0 on and the
            // side-chain off, unless its flags ask for it to be active.
            const bool on = info.busType == Vst::kMain || (info.flags & Vst::BusInfo::kDefaultActive) != 0;
            comp->activateBus (Vst::kAudio, direction, i, on);
            active[(size_t) i] = on;
        }
    }
    // Has to follow the loop, since the channel counts depend on which buses are active.
    refresh_bus_channels();
    return true;
}

Loaded_Plugin::~Loaded_Plugin()
{
    // Teardown mirrors start-up: processing stops, the controller is disconnected and terminated,
    // and the component goes last. This also works for an object whose start() failed early.
    release();
    terminate_controller();
    if (component_initialized)
        comp->terminate();
    component_initialized = false;

    // Released in the destructor's body, where owning_module still keeps the plug-in's code
    // loaded.
    proc = nullptr;
    comp = nullptr;
}

void Loaded_Plugin::terminate_controller()
{
    // The halves are separated while both are still initialised. With proxies each direction is
    // disconnected on its own; the direct pair is handled below.
    if (component_to_controller != nullptr)
        component_to_controller->disconnect_both();
    if (controller_to_component != nullptr)
        controller_to_component->disconnect_both();
    if (direct_component_cp != nullptr && direct_controller_cp != nullptr)
    {
        direct_component_cp->disconnect (direct_controller_cp);
        direct_controller_cp->disconnect (direct_component_cp);
    }
    component_to_controller = nullptr;
    controller_to_component = nullptr;
    direct_component_cp = nullptr;
    direct_controller_cp = nullptr;

    // Takes the host's handler away before terminate(), so the controller can drop its reference
    // to it.
    if (ctrl != nullptr)
        ctrl->setComponentHandler (nullptr);
    // A controller that is the component itself isn't terminated here; the destructor does that
    // through comp.
    if (controller_initialized)
        ctrl->terminate();
    controller_initialized = false;
    // Everything handled here is now null or false, so a second call does nothing. The parameter
    // methods use ctrl unchecked and must not be called after this.
    ctrl = nullptr;
}

int Loaded_Plugin::messages_between_sides() const
{
    // Counts what passed through the proxies. With a direct connection, or after
    // terminate_controller(), the result is 0.
    int n = 0;
    if (component_to_controller != nullptr)
        n += component_to_controller->messages_forwarded();
    if (controller_to_component != nullptr)
        n += controller_to_component->messages_forwarded();
    return n;
}

//==============================================================================
void Loaded_Plugin::refresh_bus_channels()
{
    for (const auto direction : { Vst::kInput, Vst::kOutput })
    {
        auto& channels = direction == Vst::kInput ? input_channels : output_channels;
        const auto& active = direction == Vst::kInput ? input_active : output_active;
        // Each bus keeps its slot, so bus numbers match the plug-in's. An inactive bus has 0
        // channels: a stereo main input with its side-chain off gives {2, 0}.
        channels.assign (active.size(), 0);
        for (size_t i = 0; i < active.size(); ++i)
        {
            Vst::SpeakerArrangement arrangement = 0;
            if (active[i] && proc->getBusArrangement (direction, (int32) i, arrangement) == kResultOk)
                channels[i] = speaker_count (arrangement);
        }
    }
}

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
                // Event buses have no speakers, so arrangement and its result keep their defaults
                // for them.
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

tresult Loaded_Plugin::set_bus_arrangements (std::vector<Vst::SpeakerArrangement> inputs, std::vector<Vst::SpeakerArrangement> outputs)
{
    const auto result = proc->setBusArrangements (inputs.data(), (int32) inputs.size(), outputs.data(), (int32) outputs.size());
    // Done even after a refusal, because a plug-in may answer a request it can't meet by choosing
    // another arrangement. The counts must follow what it really uses.
    refresh_bus_channels();
    return result;
}

Vst::SpeakerArrangement Loaded_Plugin::bus_arrangement (Vst::BusDirection direction, int32 index) const
{
    // If the query fails this usually stays 0, the same value as an empty arrangement, so the
    // caller can't tell the two apart.
    Vst::SpeakerArrangement arrangement = 0;
    proc->getBusArrangement (direction, index, arrangement);
    return arrangement;
}

tresult Loaded_Plugin::activate_bus (Vst::BusDirection direction, int32 index, bool active)
{
    const auto result = comp->activateBus (Vst::kAudio, direction, index, active);
    auto& states = direction == Vst::kInput ? input_active : output_active;
    // The stored state changes when the plug-in has agreed and the index exists. A refused request
    // leaves the old channel counts in force.
    if (result == kResultOk && index >= 0 && index < (int32) states.size())
        states[(size_t) index] = active;
    refresh_bus_channels();
    return result;
}

//==============================================================================
std::vector<Param_Info> Loaded_Plugin::parameters() const
{
    std::vector<Param_Info> result;
    const auto count = ctrl->getParameterCount();
    result.reserve ((size_t) std::max<int32> (0, count));
    for (int32 i = 0; i < count; ++i)
    {
        Vst::ParameterInfo raw {};
        if (ctrl->getParameterInfo (i, raw) != kResultOk)
            continue;
        Param_Info info;
        // The index is the plug-in's own. Parameters it fails to describe are skipped, so
        // positions in the result can be lower.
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

// Tries the forms in a fixed order: "#N" for a position in the list, "id:N" for a VST3 ID, then a
// JUCE string ID, then the title. The first two don't fall back to the later ones.
std::optional<Param_Info> Loaded_Plugin::find_parameter (const std::string& name, std::string* error) const
{
    const auto all = parameters();
    const auto fail = [&] (const std::string& message) -> std::optional<Param_Info> {
        if (error) *error = message;
        return std::nullopt;
    };

    const auto parse_number = [] (const std::string& text, long long& value) {
        if (text.empty())
            return false;
        char* end = nullptr;
        value = std::strtoll (text.c_str(), &end, 10);
        // The whole text has to be used up, so "12x" is refused. A number too large is clamped by
        // strtoll() and then fails the range or ID check.
        return end != nullptr && *end == 0;
    };

    long long number = 0;
    // A lone "#" is too short for this form and is looked up as a name.
    if (name.size() > 1 && name[0] == '#')
    {
        if (! parse_number (name.substr (1), number) || number < 0 || number >= (long long) all.size())
            return fail ("no parameter at index " + name.substr (1));
        return all[(size_t) number];
    }
    if (name.rfind ("id:", 0) == 0)
    {
        if (parse_number (name.substr (3), number))
            for (const auto& p : all)
                if ((long long) p.id == number)
                    return p;
        return fail ("no parameter with VST3 ID " + name.substr (3));
    }

    // JUCE's wrapper derives each VST3 ID from the parameter's string ID.
    const auto hash = (uint32) juce::String::fromUTF8 (name.c_str()).hashCode();
    // The form without the top bit is tried first, then the full hash. "gain" hashes to 3165055,
    // which has no top bit, so both are equal; 0x80000005 would be tried as 5 and then unchanged.
    for (const auto candidate : { hash & 0x7fffffffu, hash })
        for (const auto& p : all)
            if (p.id == candidate)
                return p;

    std::optional<Param_Info> found;
    int matches = 0;
    const auto wanted = juce::String::fromUTF8 (name.c_str());
    // Titles are compared without regard to case and need not be unique, so the loop counts the
    // matches instead of stopping at the first one.
    for (const auto& p : all)
        if (wanted.equalsIgnoreCase (juce::String::fromUTF8 (p.title.c_str())))
        {
            found = p;
            ++matches;
        }
    if (matches == 1)
        return found;
    // Picking one of several would be a guess, so the caller is asked for an exact form.
    if (matches > 1)
        return fail ("\"" + name + "\" names " + std::to_string (matches) + " parameters; use #index or id:N");
    return fail ("no parameter \"" + name + "\"");
}

std::string Loaded_Plugin::value_text (Vst::ParamID id, double normalized) const
{
    Vst::String128 text {};
    // An empty result means the plug-in gave no text, or that its text is empty.
    if (ctrl->getParamStringByValue (id, normalized, text) != kResultOk)
        return {};
    return to_utf8 (text);
}

std::optional<double> Loaded_Plugin::text_value (Vst::ParamID id, const std::string& text) const
{
    auto wide = to_utf16 (text);
    // The SDK takes a non-const pointer here, so the text goes into a buffer of its own, with the
    // terminator added by hand.
    std::vector<Vst::TChar> buffer (wide.begin(), wide.end());
    buffer.push_back (0);
    Vst::ParamValue value = 0.0;
    if (ctrl->getParamValueByString (id, buffer.data(), value) != kResultOk)
        return std::nullopt;
    return value;
}

double Loaded_Plugin::normalized_value (Vst::ParamID id) const
{
    return ctrl->getParamNormalized (id);
}

double Loaded_Plugin::plain_value (Vst::ParamID id, double normalized) const
{
    return ctrl->normalizedParamToPlain (id, normalized);
}

// Reads "name=value" with an optional "@sample". "Cutoff=1 kHz@4800" gives the name "Cutoff", the
// text "1 kHz" and sample 4800.
std::optional<Param_Point> Loaded_Plugin::parse_param_assignment (const std::string& assignment, std::string* error) const
{
    const auto fail = [&] (const std::string& message) -> std::optional<Param_Point> {
        if (error) *error = message;
        return std::nullopt;
    };

    // The last equals sign splits the text, so a name may contain one but a value may not. An
    // empty name is refused.
    const auto eq = assignment.rfind ('=');
    if (eq == std::string::npos || eq == 0)
        return fail ("expected name=value in \"" + assignment + "\"");

    const auto name = assignment.substr (0, eq);
    auto value_text_part = assignment.substr (eq + 1);

    Param_Point point;
    const auto at = value_text_part.rfind ('@');
    if (at != std::string::npos)
    {
        char* end = nullptr;
        const auto sample = std::strtoll (value_text_part.c_str() + at + 1, &end, 10);
        // "Gain=1@" has no digits after the sign and would otherwise be read as sample 0, so an
        // empty position is checked for on its own.
        if (end == nullptr || *end != 0 || at + 1 == value_text_part.size() || sample < 0)
            return fail ("bad sample position in \"" + assignment + "\"");
        point.sample = sample;
        // Cuts off the position, so that the plug-in or the number parser sees the value alone.
        value_text_part.resize (at);
    }

    std::string lookup_error;
    const auto param = find_parameter (name, &lookup_error);
    if (! param)
        return fail (lookup_error);
    point.id = param->id;

    if (value_text_part.rfind ("norm:", 0) == 0)
    {
        char* end = nullptr;
        const auto v = std::strtod (value_text_part.c_str() + 5, &end);
        // The test for a finite value is needed because NaN passes both range comparisons.
        if (end == nullptr || *end != 0 || ! std::isfinite (v) || v < 0.0 || v > 1.0)
            return fail ("normalised value must be a number in 0..1: \"" + value_text_part + "\"");
        point.normalized = v;
        return point;
    }

    // Without "norm:" the plug-in converts the text by its own rules, so units such as dB work if
    // it understands them.
    const auto v = text_value (param->id, value_text_part);
    if (! v || ! std::isfinite (*v))
        return fail ("the plug-in does not accept \"" + value_text_part + "\" for \"" + param->title + "\"");
    point.normalized = *v;
    return point;
}

tresult Loaded_Plugin::set_controller_value (Vst::ParamID id, double normalized)
{
    // Tells just the controller. The processor learns of a value through the changes passed to
    // process() or process_block().
    return ctrl->setParamNormalized (id, normalized);
}

//==============================================================================
std::vector<uint8_t> Loaded_Plugin::get_state() const
{
    auto stream = owned (new Memory_Stream());
    // A failure gives an empty vector, which looks the same as a state without bytes.
    if (comp->getState (stream) != kResultOk)
        return {};
    return stream->data();
}

tresult Loaded_Plugin::set_state (const std::vector<uint8_t>& bytes)
{
    auto stream = owned (new Memory_Stream (bytes));
    const auto result = comp->setState (stream);
    // If the component refuses the state, the controller isn't touched, so the two sides don't
    // drift apart.
    if (result != kResultOk)
        return result;
    if (! controller_is_component)
    {
        // The SDK's EditController answers kNotImplemented after doing its work.
        auto controller_stream = owned (new Memory_Stream (bytes));
        const auto controller_result = ctrl->setComponentState (controller_stream);
        // The controller gets a stream of its own, because the component has already moved the
        // position of the first one.
        if (controller_result != kResultOk && controller_result != kNotImplemented)
            return controller_result;
    }
    return result;
}

std::vector<uint8_t> Loaded_Plugin::get_controller_state() const
{
    auto stream = owned (new Memory_Stream());
    // This is the controller's private state, separate from the component state that set_state()
    // passes to both sides.
    if (ctrl->getState (stream) != kResultOk)
        return {};
    return stream->data();
}

tresult Loaded_Plugin::set_controller_state (const std::vector<uint8_t>& bytes)
{
    auto stream = owned (new Memory_Stream (bytes));
    return ctrl->setState (stream);
}

//==============================================================================
bool Loaded_Plugin::prepare (double rate, int32 block, std::string* error)
{
    const auto fail = [&] (const std::string& message) {
        if (error) *error = message;
        return false;
    };
    // Written as a negated test so that NaN is caught too: a comparison with NaN is false, and the
    // negation makes it a failure.
    if (! (rate > 0.0 && std::isfinite (rate)) || block <= 0)
        return fail ("sample rate and block size must be positive");

    // VST3 requires the component to be inactive during setupProcessing(), so an earlier run is
    // stopped first. This also makes repeated calls to prepare() possible.
    release();

    setup = {};
    setup.processMode = Vst::kRealtime;
    setup.symbolicSampleSize = Vst::kSample32;
    setup.maxSamplesPerBlock = block;
    setup.sampleRate = rate;

    if (proc->canProcessSampleSize (Vst::kSample32) != kResultTrue)
        return fail ("the plug-in cannot process 32-bit samples");
    if (const auto r = proc->setupProcessing (setup); r != kResultOk)
        return fail ("setupProcessing: " + tresult_name (r));

    // The counts are read again just before activation, since process_block() builds its buffers
    // from them.
    refresh_bus_channels();

    if (const auto r = comp->setActive (true); r != kResultOk)
        return fail ("setActive(true): " + tresult_name (r));
    // Set before the next step, so that release() deactivates the component even if
    // setProcessing() fails.
    prepared = true;

    const auto r = proc->setProcessing (true);
    // The SDK's own base class answers kNotImplemented here, so that answer can't count as a
    // failure.
    if (r != kResultOk && r != kNotImplemented)
        return fail ("setProcessing(true): " + tresult_name (r));
    processing = true;

    // Clearing the context sets the song position back to sample 0 for the new run.
    context = {};
    context.sampleRate = rate;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    return true;
}

void Loaded_Plugin::release()
{
    // Reverse order of prepare(): processing stops before the component is deactivated. The two
    // flags make extra calls do nothing.
    if (processing)
        proc->setProcessing (false);
    processing = false;
    if (prepared)
        comp->setActive (false);
    prepared = false;
}

uint32 Loaded_Plugin::latency() const { return proc->getLatencySamples(); }
uint32 Loaded_Plugin::tail() const { return proc->getTailSamples(); }

tresult Loaded_Plugin::process_block (int32 num_samples,
                                      const float* const* main_in, int main_in_channels,
                                      const float* const* side_in, int side_in_channels,
                                      float* const* main_out, int main_out_channels,
                                      Parameter_Changes* changes,
                                      Parameter_Changes* output_changes)
{
    if (! prepared || num_samples < 0)
        return kNotInitialized;

    // Our own copies of every input and every output channel: the plug-in sees
    // separate buffers and can never write into the caller's input.
    const auto n = (size_t) num_samples;
    size_t total_channels = 0;
    for (auto c : input_channels) total_channels += (size_t) c;
    for (auto c : output_channels) total_channels += (size_t) c;
    // Grows when needed and doesn't shrink. It must happen before pointers into scratch are taken,
    // because a resize can move the memory. Zero samples count as one, so channels keep separate
    // addresses.
    if (scratch.size() < total_channels * std::max<size_t> (n, 1))
        scratch.resize (total_channels * std::max<size_t> (n, 1));

    std::vector<std::vector<float*>> in_ptrs (input_channels.size()), out_ptrs (output_channels.size());
    std::vector<Vst::AudioBusBuffers> ins (input_channels.size()), outs (output_channels.size());
    size_t next = 0;
    for (size_t b = 0; b < input_channels.size(); ++b)
    {
        // Bus 0 gets the main input and bus 1 the side-chain; further buses have no source and
        // receive silence.
        const float* const* source = b == 0 ? main_in : (b == 1 ? side_in : nullptr);
        const int source_channels = b == 0 ? main_in_channels : (b == 1 ? side_in_channels : 0);
        for (int32 c = 0; c < input_channels[b]; ++c)
        {
            // Channels lie one after another, inputs first. With a stereo main, a mono side-chain,
            // a stereo output and 64 samples, the first output is channel 3 and starts at 192 of
            // 320.
            float* p = scratch.data() + next * std::max<size_t> (n, 1);
            ++next;
            // A channel the caller doesn't supply is silent, not duplicated: mono input to a
            // stereo bus leaves the right side at zero. Source channels beyond the bus are
            // ignored.
            if (source != nullptr && c < source_channels && source[c] != nullptr)
                std::copy (source[c], source[c] + n, p);
            else
                std::fill (p, p + n, 0.0f);
            in_ptrs[b].push_back (p);
        }
        ins[b].numChannels = input_channels[b];
        ins[b].silenceFlags = 0;
        // Taken after the inner loop, since push_back() can move the pointer array. A bus without
        // channels gets null.
        ins[b].channelBuffers32 = in_ptrs[b].empty() ? nullptr : in_ptrs[b].data();
    }
    for (size_t b = 0; b < output_channels.size(); ++b)
    {
        for (int32 c = 0; c < output_channels[b]; ++c)
        {
            float* p = scratch.data() + next * std::max<size_t> (n, 1);
            ++next;
            // Cleared beforehand, so a plug-in that writes nothing yields silence instead of the
            // previous block.
            std::fill (p, p + n, 0.0f);
            out_ptrs[b].push_back (p);
        }
        outs[b].numChannels = output_channels[b];
        outs[b].silenceFlags = 0;
        outs[b].channelBuffers32 = out_ptrs[b].empty() ? nullptr : out_ptrs[b].data();
    }

    // The plug-in appends its reports to this list, so leftovers from the last block would look
    // like new ones.
    if (output_changes != nullptr)
        output_changes->clear();

    // Tempo and time signature are marked valid in each block, because a plug-in may ignore fields
    // without their flag.
    context.state = (transport_playing ? (uint32) Vst::ProcessContext::kPlaying : 0u)
                  | Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid;

    Vst::ProcessData data {};
    data.processMode = setup.processMode;
    data.symbolicSampleSize = setup.symbolicSampleSize;
    data.numSamples = num_samples;
    data.numInputs = (int32) ins.size();
    data.numOutputs = (int32) outs.size();
    data.inputs = ins.empty() ? nullptr : ins.data();
    data.outputs = outs.empty() ? nullptr : outs.data();
    // A missing list is replaced by one of the host's own, so the plug-in sees a non-null pointer
    // either way.
    data.inputParameterChanges = changes != nullptr ? changes : empty_changes.get();
    data.outputParameterChanges = output_changes != nullptr ? output_changes : out_changes.get();
    data.inputEvents = input_events.get();
    data.outputEvents = output_events.get();
    data.processContext = &context;

    const auto result = proc->process (data);
    // Both positions move on by the block length, so after blocks of 512 and 256 samples the next
    // one starts at 768.
    context.projectTimeSamples += num_samples;
    context.continousTimeSamples += num_samples;

    // The caller receives output bus 0 alone. Channels it asks for beyond that bus are zeroed, so
    // its buffers hold no stale samples.
    if (main_out != nullptr && ! out_ptrs.empty())
        for (int c = 0; c < main_out_channels; ++c)
        {
            if (main_out[c] == nullptr)
                continue;
            if (c < (int) out_ptrs[0].size())
                std::copy (out_ptrs[0][(size_t) c], out_ptrs[0][(size_t) c] + n, main_out[c]);
            else
                std::fill (main_out[c], main_out[c] + n, 0.0f);
        }
    return result;
}

bool Loaded_Plugin::process (const Audio& main_in, const Audio* side_in,
                             const std::vector<Param_Point>& params,
                             const Process_Settings& settings,
                             Audio& out, Process_Report* report, std::string* error)
{
    const auto fail = [&] (const std::string& message) {
        if (error) *error = message;
        return false;
    };
    if (! prepared)
        return fail ("not prepared");

    std::vector<int> pattern = settings.block_pattern;
    if (pattern.empty())
        pattern.push_back (settings.block_size);
    // Sizes of zero or below become empty blocks in the loop. At least one positive size is
    // needed, or the position would stop advancing and the loop would not end.
    if (std::none_of (pattern.begin(), pattern.end(), [] (int b) { return b > 0; }))
        return fail ("block sizes must include a positive size");

    Process_Report local;
    auto& rep = report != nullptr ? *report : local;
    rep = {};
    rep.latency_before = (int32) latency();

    const auto out_channels = output_channels.empty() ? 0 : output_channels[0];
    // The main input sets the length and the tail extends it: 48000 samples with a tail of 4800
    // give 52800. A longer side-chain is cut.
    const auto total = main_in.length() + std::max<int64_t> (0, settings.tail_samples);
    out = Audio::silence (out_channels, total, setup.sampleRate);

    auto changes = owned (new Parameter_Changes());
    auto outputs = owned (new Parameter_Changes());

    const auto side_channels = side_in != nullptr ? side_in->num_channels() : 0;
    std::vector<std::vector<float>> main_block ((size_t) main_in.num_channels()), side_block ((size_t) side_channels);
    std::vector<const float*> main_ptrs (main_block.size()), side_ptrs (side_block.size());
    std::vector<float*> out_ptrs ((size_t) out_channels);

    const auto fill = [] (const Audio& source, std::vector<std::vector<float>>& block, std::vector<const float*>& ptrs, int64_t pos, int n) {
        for (size_t c = 0; c < block.size(); ++c)
        {
            // Starts from zeros, so the tail and the end of a source shorter than the output are
            // silent. assign() may move the memory, hence the new pointer after each fill.
            block[c].assign ((size_t) n, 0.0f);
            const auto& ch = source.channels[c];
            for (int i = 0; i < n; ++i)
                if (pos + i < (int64_t) ch.size())
                    block[c][(size_t) i] = ch[(size_t) (pos + i)];
            ptrs[c] = block[c].data();
        }
    };

    // Changes past the end go with the last block, so none is lost.
    std::vector<Param_Point> pending = params;
    // Negative positions move to 0 and late ones to the last sample: with 1000 samples in total, a
    // change at 5000 lands on 999.
    for (auto& p : pending)
        p.sample = std::clamp<int64_t> (p.sample, 0, std::max<int64_t> (0, total - 1));
    // Stable, so changes at the same sample keep the caller's order. For one parameter the later
    // change then replaces the earlier one in addPoint().
    std::stable_sort (pending.begin(), pending.end(), [] (const auto& a, const auto& b) { return a.sample < b.sample; });

    int64_t pos = 0;
    size_t pattern_index = 0, next_param = 0;
    bool first = true;
    // The first flag lets an empty input run once with 0 samples, which still delivers the
    // parameter changes to the plug-in.
    while (pos < total || first)
    {
        // Walks through the pattern again and again: {512, 0, 64} gives blocks of 512, 0, 64, 512
        // and so on, the last one shortened to what is left.
        const auto wanted = pattern[pattern_index++ % pattern.size()];
        const auto n = (int) std::min<int64_t> (std::max (wanted, 0), total - pos);
        first = false;

        changes->clear();
        // Takes the changes that fall into this block, with offsets relative to its start: sample
        // 700 in a block from 512 to 1023 gets offset 188. The second condition serves the empty
        // run, where no sample lies below 0.
        while (next_param < pending.size() && (pending[next_param].sample < pos + n || (n == 0 && total == 0)))
        {
            changes->add (pending[next_param].id, (int32) (pending[next_param].sample - pos), pending[next_param].normalized);
            ++next_param;
        }

        fill (main_in, main_block, main_ptrs, pos, n);
        if (side_in != nullptr)
            fill (*side_in, side_block, side_ptrs, pos, n);
        // Points straight into the result, so process_block() writes each block to its final
        // place.
        for (int c = 0; c < out_channels; ++c)
            out_ptrs[(size_t) c] = out.channels[(size_t) c].data() + pos;

        const auto result = process_block (n,
                                           main_ptrs.data(), (int) main_ptrs.size(),
                                           side_in != nullptr ? side_ptrs.data() : nullptr, side_channels,
                                           out_ptrs.data(), out_channels,
                                           changes.get(), outputs.get());
        // Stops at the first error. out then holds the blocks finished so far, and rep.blocks
        // counts the successful ones.
        if (result != kResultOk)
            return fail ("process returned " + tresult_name (result) + " at sample " + std::to_string (pos));
        ++rep.blocks;

        // Keep the controller in step with what the processor was sent and
        // what it reported, as a DAW does.
        for (const auto& [id, value] : changes->last_values())
            ctrl->setParamNormalized (id, value);
        // Applied after the values that were sent, so the processor's own report wins if both name
        // the same parameter. output_params keeps the latest report from the whole run.
        for (const auto& [id, value] : outputs->last_values())
        {
            rep.output_params[id] = value;
            ctrl->setParamNormalized (id, value);
        }

        pos += n;
        if (total == 0)
            break;
    }

    // NaN or infinity in the main output is noted in the report and doesn't make the run fail.
    for (const auto& ch : out.channels)
        for (const auto s : ch)
            if (! std::isfinite (s))
                rep.non_finite_output = true;

    // Read again after the run, so a caller can see whether the parameter changes altered the
    // latency.
    rep.latency_after = (int32) latency();
    return true;
}

} // namespace vst3_host

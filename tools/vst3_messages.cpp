/*
 * Carries what component and controller tell each other through the host. Host_Application hands
 * out empty messages, each with its own attribute list, and Connection_Proxy passes them on to the
 * far side. A list keeps its values in one map by ID, each with the type it was stored as, and the
 * templates below do the lookups. A proxy forwards one way, from source to destination, and only
 * while connected.
 */
#include "vst3_messages.h"

#include <algorithm>

namespace vst3_host
{
using namespace Steinberg;

//==============================================================================
namespace
{
// The stored value of `id` when it holds a T, else null.
template <typename T, typename Values>
const T* stored_as (const Values& values, const char* id)
{
    const auto it = values.find (id);
    return it != values.end() ? std::get_if<T> (&it->second) : nullptr;
}

// T picks the variant's alternative, and a new value replaces the old one whatever its type: after
// setInt and then setFloat on one ID, getInt answers kResultFalse.
template <typename T, typename Values>
tresult store (Values& values, const char* id, T value)
{
    if (id == nullptr)
        return kInvalidArgument;
    values[id] = std::move (value);
    return kResultTrue;
}

template <typename T, typename Values>
tresult load (const Values& values, const char* id, T& value)
{
    if (id == nullptr)
        return kInvalidArgument;
    // A missing ID and a value of another type get the same answer; nothing is converted, and
    // `value` keeps what it had.
    const auto* stored = stored_as<T> (values, id);
    if (stored == nullptr)
        return kResultFalse;
    value = *stored;
    return kResultTrue;
}
} // namespace

tresult PLUGIN_API Host_Attribute_List::setInt (AttrID id, int64 value) { return store (values, id, value); }
tresult PLUGIN_API Host_Attribute_List::getInt (AttrID id, int64& value) { return load (values, id, value); }
tresult PLUGIN_API Host_Attribute_List::setFloat (AttrID id, double value) { return store (values, id, value); }
tresult PLUGIN_API Host_Attribute_List::getFloat (AttrID id, double& value) { return load (values, id, value); }

tresult PLUGIN_API Host_Attribute_List::setString (AttrID id, const Vst::TChar* string)
{
    if (string == nullptr)
        return kInvalidArgument;
    return store (values, id, std::u16string (reinterpret_cast<const char16_t*> (string)));
}

tresult PLUGIN_API Host_Attribute_List::getString (AttrID id, Vst::TChar* string, uint32 sizeInBytes)
{
    // The size counts bytes and must hold at least one character; 9 bytes give room for 9 / 2 = 4.
    if (id == nullptr || string == nullptr || sizeInBytes < sizeof (Vst::TChar))
        return kInvalidArgument;
    const auto* text = stored_as<std::u16string> (values, id);
    if (text == nullptr)
        return kResultFalse;
    copy_utf16 (*text, string, sizeInBytes / sizeof (Vst::TChar));
    return kResultTrue;
}

tresult PLUGIN_API Host_Attribute_List::setBinary (AttrID id, const void* data, uint32 sizeInBytes)
{
    if (data == nullptr && sizeInBytes > 0)
        return kInvalidArgument;
    const auto* p = static_cast<const uint8_t*> (data);
    // Null data of size 0 gets this far and stores an empty block.
    return store (values, id, std::vector<uint8_t> (p, p + sizeInBytes));
}

tresult PLUGIN_API Host_Attribute_List::getBinary (AttrID id, const void*& data, uint32& sizeInBytes)
{
    if (id == nullptr)
        return kInvalidArgument;
    const auto* bytes = stored_as<std::vector<uint8_t>> (values, id);
    if (bytes == nullptr)
        return kResultFalse;
    // Lends the stored bytes without a copy; the pointer holds until this ID is set again or the
    // list goes away.
    data = bytes->data();
    sizeInBytes = (uint32) bytes->size();
    return kResultTrue;
}

Host_Message::Host_Message() : attributes (owned (new Host_Attribute_List())) {}

//==============================================================================
tresult PLUGIN_API Host_Application::getName (Vst::String128 text)
{
    copy_utf16 (name, text, 128);
    return kResultOk;
}

tresult PLUGIN_API Host_Application::createInstance (TUID cid, TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;

    // Class and interface ID must both name the same interface; a mix of two gets kResultFalse and
    // a null object.
    const auto wants = [&] (const FUID& interface_id) {
        return FUnknownPrivate::iidEqual (cid, interface_id) && FUnknownPrivate::iidEqual (iid, interface_id);
    };

    // The new object's first reference passes to the caller, who has to release it.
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
    return kResultFalse;
}

//==============================================================================
Connection_Proxy::Connection_Proxy (Vst::IConnectionPoint* src) : source (src) {}

tresult PLUGIN_API Connection_Proxy::connect (Vst::IConnectionPoint* other)
{
    if (other == nullptr)
        return kInvalidArgument;
    if (destination != nullptr)
        return kResultFalse;

    // The destination must be known before the source connects: a source may
    // send its first message from inside connect().
    destination = other;
    // The source gets the proxy as its peer, so what it sends arrives in notify; `other` is not
    // told of the connection.
    const auto result = source->connect (this);
    if (result != kResultTrue)
        destination = nullptr;
    return result;
}

tresult PLUGIN_API Connection_Proxy::disconnect (Vst::IConnectionPoint* other)
{
    if (other == nullptr || other != destination.get())
        return kInvalidArgument;
    // Done while the destination is still set, so a last message sent from inside disconnect still
    // gets through.
    if (source != nullptr)
        source->disconnect (this);
    destination = nullptr;
    return kResultTrue;
}

tresult PLUGIN_API Connection_Proxy::notify (Vst::IMessage* message)
{
    if (destination == nullptr)
        return kResultFalse;
    // Counted before delivery, so a message the destination refuses counts too.
    ++forwarded;
    return destination->notify (message);
}

bool Connection_Proxy::disconnect_both()
{
    if (destination == nullptr)
        return false;
    return disconnect (destination.get()) == kResultTrue;
}

} // namespace vst3_host

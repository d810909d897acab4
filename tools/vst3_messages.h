// How component and controller talk through the host: messages with their
// attribute lists, the host application that makes them for the plug-in, and
// the proxy that carries them from one side to the other.
#pragma once

#include "vst3_common.h"

#include <pluginterfaces/vst/ivstattributes.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace vst3_host
{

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
    // The name the host gives (getName), e.g. to stand in for another DAW.
    explicit Host_Application (std::u16string host_name = u"Sol Vane Console Host") : name (std::move (host_name)) {}
    tresult PLUGIN_API getName (Vst::String128 name) override;
    tresult PLUGIN_API createInstance (Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;

private:
    std::u16string name;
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

} // namespace vst3_host

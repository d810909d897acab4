// Loading a VST3 bundle: the shared object, its ModuleEntry and the factory,
// and what the factory says about itself and its classes.
#pragma once

#include "vst3_common.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <memory>
#include <string>
#include <vector>

namespace vst3_host
{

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
    bool open (const std::string& so, std::string* error);
    bool enter (std::string* error);
    bool take_factory (std::string* error);

    std::string so_path;
    void* handle = nullptr;
    bool entered = false;
    Steinberg::IPtr<Steinberg::IPluginFactory> plugin_factory;
};

} // namespace vst3_host

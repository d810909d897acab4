/*
 * Loads a plug-in binary with dlopen and reads what its factory offers. load runs open, enter and
 * take_factory in that order, each needing the result of the one before, and stops at the first
 * failure. The handle, the entered flag and the factory pointer record how far loading got, and
 * the destructor undoes just that much. The query methods use the factory unchecked, so they
 * belong on a module that load has returned.
 */
#include "vst3_module.h"
#include "vst3_internal.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace vst3_host
{
using namespace Steinberg;

namespace
{
bool is_directory (const std::string& path)
{
    struct stat st {};
    return ::stat (path.c_str(), &st) == 0 && S_ISDIR (st.st_mode);
}

bool is_file (const std::string& path)
{
    struct stat st {};
    return ::stat (path.c_str(), &st) == 0 && S_ISREG (st.st_mode);
}

// "X.vst3" holds Contents/x86_64-linux/X.so; any other path is the binary.
std::string binary_in (const std::string& path)
{
    if (! is_directory (path))
        return path;
    auto bundle = path;
    // With a trailing slash the name taken below would be empty. The size test keeps a lone "/"
    // from becoming an empty path.
    while (bundle.size() > 1 && bundle.back() == '/')
        bundle.pop_back();
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is the
    // name. "dir/Gain.vst3" ends as "dir/Gain.vst3/Contents/x86_64-linux/Gain.so".
    auto name = bundle.substr (bundle.find_last_of ('/') + 1);
    if (name.size() > 5 && name.compare (name.size() - 5, 5, ".vst3") == 0)
        name.resize (name.size() - 5);
    return bundle + "/Contents/x86_64-linux/" + name + ".so";
}

Class_Info class_info (int32 index, const PClassInfo& raw)
{
    Class_Info info;
    info.index = index;
    // 32 hex digits and the closing zero.
    char cid[33] = {};
    FUID::fromTUID (raw.cid).toString (cid);
    info.cid = cid;
    info.category = raw.category;
    info.name = raw.name;
    info.cardinality = raw.cardinality;
    return info;
}

void add_class_info2 (Class_Info& info, const PClassInfo2& raw)
{
    info.has_info2 = true;
    info.class_flags = raw.classFlags;
    info.sub_categories = raw.subCategories;
    info.vendor = raw.vendor;
    info.version = raw.version;
    info.sdk_version = raw.sdkVersion;
}
} // namespace

std::shared_ptr<Vst3_Module> Vst3_Module::load (const std::string& path, std::string* error)
{
    // The constructor is private, so make_shared cannot be used. On failure this pointer is the
    // only owner, and its destructor cleans up the steps already done.
    std::shared_ptr<Vst3_Module> module (new Vst3_Module());
    if (! module->open (binary_in (path), error) || ! module->enter (error) || ! module->take_factory (error))
        return nullptr;
    return module;
}

bool Vst3_Module::open (const std::string& so, std::string* error)
{
    if (! is_file (so))
        return fail (error, "no plug-in binary at " + so);
    so_path = so;
    // RTLD_NOW makes unresolved functions fail here rather than at their first call; RTLD_LOCAL
    // keeps the plug-in's symbols from serving libraries loaded later.
    handle = ::dlopen (so.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* message = ::dlerror();
        return fail (error, std::string ("dlopen failed: ") + (message != nullptr ? message : "?"));
    }
    return true;
}

bool Vst3_Module::enter (std::string* error)
{
    using Entry = bool (*) (void*);
    auto entry = reinterpret_cast<Entry> (::dlsym (handle, "ModuleEntry"));
    if (entry == nullptr)
        return fail (error, "the module exports no ModuleEntry");
    if (! entry (handle))
        return fail (error, "ModuleEntry returned false");
    // Set only after success, because the destructor calls ModuleExit only for a module that was
    // entered.
    entered = true;
    return true;
}

bool Vst3_Module::take_factory (std::string* error)
{
    using Get_Factory = IPluginFactory* (PLUGIN_API*) ();
    auto get_factory = reinterpret_cast<Get_Factory> (::dlsym (handle, "GetPluginFactory"));
    if (get_factory == nullptr)
        return fail (error, "the module exports no GetPluginFactory");
    // GetPluginFactory returns a reference that belongs to the caller; owned adopts it without
    // adding another.
    plugin_factory = owned (get_factory());
    if (plugin_factory == nullptr)
        return fail (error, "GetPluginFactory returned null");
    return true;
}

Vst3_Module::~Vst3_Module()
{
    // The factory's code lives in the library, so it must be released before ModuleExit and
    // dlclose. Left to the member's own destructor, the release would run after the unload.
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
    // Null when the factory offers only the base interface; the classes then keep has_info2 false.
    FUnknownPtr<IPluginFactory2> factory2 (plugin_factory);
    const auto count = plugin_factory->countClasses();
    for (int32 i = 0; i < count; ++i)
    {
        PClassInfo raw {};
        // A class that cannot be read is skipped. Class_Info::index keeps the factory's number,
        // which can then differ from the position in the result.
        if (plugin_factory->getClassInfo (i, &raw) != kResultOk)
            continue;
        auto info = class_info (i, raw);
        PClassInfo2 raw2 {};
        if (factory2 && factory2->getClassInfo2 (i, &raw2) == kResultOk)
            add_class_info2 (info, raw2);
        result.push_back (info);
    }
    return result;
}

} // namespace vst3_host

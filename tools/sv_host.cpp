// sv_host: a console VST3 host for checking what a DAW sees of the plug-in.
// This file reads the global options and hands the command to its file
// (sv_host_commands.h); the usage text is in sv_host_options.cpp.
#include "sv_host_commands.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#ifndef SOLVANE_DEFAULT_BUNDLE
 #define SOLVANE_DEFAULT_BUNDLE ""
#endif

namespace sv_host
{
namespace
{
struct Global_Options
{
    std::string bundle;
    std::string state_file;
    bool verbose = false;
    Loaded_Plugin::Options load_options;
};

// The options before the command; an exit code when there is nothing more to do.
std::optional<int> parse_global_options (Args& args, Global_Options& global)
{
    // The environment variable takes precedence over the built-in default, and --bundle, read in
    // the loop below, replaces either. A variable that is set but empty still counts as set here.
    global.bundle = std::getenv ("SOLVANE_VST3_BUNDLE") != nullptr ? std::getenv ("SOLVANE_VST3_BUNDLE") : SOLVANE_DEFAULT_BUNDLE;
    // The prefix test stops at the first word without a leading dash, which is the command. In "-v
    // params --texts 3" the loop takes -v and leaves the rest for run and the command's own
    // parse_options.
    while (! args.done() && args.peek().rfind ("-", 0) == 0)
    {
        const auto item = args.take();
        // An option that needs a value but stands last fails its done() test, falls through the
        // chain and ends in the unknown-option message.
        if (item == "--bundle" && ! args.done()) global.bundle = args.take();
        else if (item == "--state" && ! args.done()) global.state_file = args.take();
        else if (item == "--direct") global.load_options.connect_through_proxies = false;
        else if (item == "--host-name" && ! args.done()) global.load_options.host_name = to_utf16 (args.take());
        else if (item == "-v" || item == "--verbose") global.verbose = true;
        else if (item == "-h" || item == "--help") { std::fputs (usage_text, stdout); return 0; }
        else die ("unknown option " + item + "\n" + usage_text);
    }
    // Options without a command count as a usage error: text on stderr and exit code 2, where
    // --help gives stdout and 0. Getting past this point means a command is left to take.
    if (args.done())
    {
        std::fputs (usage_text, stderr);
        return 2;
    }
    return std::nullopt;
}

// The commands that work on one created plug-in.
int run_plugin_command (const std::string& command, const Vst3_Module& module, Loaded_Plugin& plugin, Args& args, bool verbose)
{
    if (command == "info") return run_info (module, plugin, args, verbose);
    if (command == "view") return run_view (plugin, args);
    if (command == "buses") return run_buses (plugin, args);
    if (command == "params") return run_params (plugin, args);
    if (command == "text" || command == "value") return run_text_or_value (command, plugin, args);
    if (command == "arrangements") return run_arrangements (plugin, args);
    if (command == "state-get" || command == "state-set") return run_state (command, plugin, args, verbose);
    if (command == "latency") return run_latency (plugin, args, verbose);
    if (command == "process") return run_process (plugin, args, verbose);
    // die does not return, so no value is needed here. The plug-in has already been created when
    // an unknown command is noticed.
    die ("unknown command " + command + "\n" + usage_text);
}

int run (int argc, char** argv)
{
    Args args;
    for (int i = 1; i < argc; ++i)
        args.items.emplace_back (argv[i]);

    Global_Options global;
    if (const auto exit_code = parse_global_options (args, global))
        return *exit_code;
    const auto command = args.take();
    if (global.bundle.empty())
        die ("no bundle given (--bundle)");

    std::string error;
    auto module = Vst3_Module::load (global.bundle, &error);
    if (module == nullptr)
        die (error);

    // The class list comes from the module alone, so it is answered before an instance exists.
    // This command and presonus both return ahead of the --state load below.
    if (command == "classes")
        return run_classes (*module, args);
    if (command == "presonus")
        return run_presonus (module, global.load_options, args);

    // Declared after module, so it is destroyed first on the normal way out.
    const auto plugin = create_or_die (module, global.load_options);
    if (! global.state_file.empty())
    {
        // Loaded before the command runs, so state-get or params after --state shows what the
        // plug-in made of the file. A result other than kResultOk ends the run.
        const auto r = plugin->set_state (read_file (global.state_file));
        if (r != Steinberg::kResultOk)
            die ("setState of " + global.state_file + ": " + tresult_name (r));
    }
    return run_plugin_command (command, *module, *plugin, args, global.verbose);
}

} // namespace

// The result is not null: a failed creation ends the process with the loader's message, so callers
// dereference it without a test.
std::unique_ptr<Loaded_Plugin> create_or_die (const std::shared_ptr<Vst3_Module>& module, const Loaded_Plugin::Options& options)
{
    std::string error;
    auto plugin = Loaded_Plugin::create (module, options, &error);
    if (plugin == nullptr)
        die (error);
    return plugin;
}

} // namespace sv_host

int main (int argc, char** argv)
{
    return sv_host::run (argc, argv);
}

// sv_host's view command: the editor in an X11 window, its size checked,
// dragged and forced as Linux DAWs do.
#include "sv_host_commands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace sv_host
{
namespace
{
View_Size parse_size (const std::string& text)
{
    const auto x = text.find ('x');
    if (x == std::string::npos)
        die ("a size is WIDTHxHEIGHT: " + text);
    return { (int32) to_int (text.substr (0, x), "the width"), (int32) to_int (text.substr (x + 1), "the height") };
}

std::vector<View_Size> sizes_of (const Command_Options& o, const std::string& key)
{
    std::vector<View_Size> sizes;
    for (const auto& text : o.all (key))
        sizes.push_back (parse_size (text));
    return sizes;
}

std::string optional_size (const std::optional<View_Size>& size)
{
    return size ? to_string (*size) : std::string ("unknown");
}

// The open editor, how long it runs after each step, and the tally the
// command ends with. One error text for all steps, as each call may leave it.
struct View_Run
{
    Plug_View_Host& host;
    std::chrono::milliseconds time;
    std::string error;
    int callbacks = 0;
    int failures = 0;

    std::string view_and_embedded() const
    {
        return "view " + optional_size (host.view_size()) + ", embedded window " + optional_size (host.embedded_size());
    }

    // "STEP WxH: what came of it", or "...: failed: error".
    void print_step (const char* step, View_Size wanted, const std::optional<std::string>& result)
    {
        std::printf ("%s %s: %s\n", step, to_string (wanted).c_str(), result ? result->c_str() : ("failed: " + error).c_str());
        failures += result ? 0 : 1;
    }

    void check (View_Size wanted)
    {
        const auto allowed = host.check_size_constraint (wanted, &error);
        print_step ("check", wanted, allowed ? std::optional (to_string (*allowed)) : std::nullopt);
    }

    void resize (View_Size wanted)
    {
        const auto set = host.request_resize (wanted, &error);
        callbacks += host.pump (std::min (time, std::chrono::milliseconds (200)));
        print_step ("resize", wanted, set ? std::optional (to_string (*set) + " (" + view_and_embedded() + ")") : std::nullopt);
    }

    void force (View_Size wanted)
    {
        const bool set = host.force_resize (wanted, &error);
        callbacks += host.pump (std::min (time, std::chrono::milliseconds (300)));
        print_step ("force", wanted, set ? std::optional ("window " + to_string (host.window_size()) + " (" + view_and_embedded() + ")")
                                         : std::nullopt);
    }
};
} // namespace

int run_view (Loaded_Plugin& plugin, Args& args)
{
    const auto o = parse_options (args, { "--time", "--check", "--resize", "--force" }, { "--no-follow" });
    const auto time = std::chrono::milliseconds (to_integer (o.get ("--time", "500"), "--time"));
    const auto checks = sizes_of (o, "--check");
    const auto resizes = sizes_of (o, "--resize");

    Plug_View_Host host (plugin);
    host.follow_resize_requests (! o.has ("--no-follow"));
    View_Run run { host, time, {} };
    if (! host.open (&run.error))
        die ("cannot open the editor: " + run.error);
    run.callbacks = host.pump (time);
    std::printf ("view: open at %s, resizable %s\n", optional_size (host.view_size()).c_str(), host.can_resize() ? "yes" : "no");
    std::printf ("view: embedded window %s\n", optional_size (host.embedded_size()).c_str());

    for (const auto& wanted : checks)
        run.check (wanted);
    for (const auto& wanted : resizes)
        run.resize (wanted);
    // Each forced size is read when its turn comes, after the sizes before it.
    for (const auto& size : o.all ("--force"))
        run.force (parse_size (size));

    const auto requests = host.resize_requests();
    host.close();
    std::printf ("view: closed; %d run-loop callbacks, %d resize requests from the plug-in, %d X errors\n", run.callbacks, requests,
                 Plug_View_Host::x_errors());
    return run.failures == 0 ? 0 : 1;
}

} // namespace sv_host

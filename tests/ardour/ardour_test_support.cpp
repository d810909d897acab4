/*
 * Starts external programs in process groups of their own, captures what they print, and gathers
 * the plug-in's own view of itself for comparison. A script's data goes from run_lua through
 * run_process and Child_Process into a log file, and comes back as text that records splits into
 * fields. SetUp has to succeed first: it sets the folders and the tool path that environment and
 * run_lua use, and its scan fills the cache. The our_ helpers load the plug-in in this process
 * instead, and read_saved_strip takes a session file apart down to the component state.
 */
#include "ardour_test_support.h"
#include "tests/support/plugin_test_support.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ardour_test
{
std::optional<fs::path> find_program (const std::string& name)
{
    const char* path = std::getenv ("PATH");
    std::stringstream folders (path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline (folders, folder, ':'))
    {
        // An empty PATH entry means the current folder: "/usr/bin::/bin" is searched as /usr/bin,
        // ".", /bin, and the first executable match wins.
        const auto candidate = fs::path (folder.empty() ? "." : folder) / name;
        // The result is made absolute because Child_Process changes folder before it executes the
        // program, and a relative path would then resolve from the wrong place.
        if (::access (candidate.c_str(), X_OK) == 0)
            return fs::absolute (candidate);
    }
    return std::nullopt;
}

std::string Run_Result::describe() const
{
    std::string how;
    // The order of these tests matters: a program killed after a timeout usually has a signal too,
    // and the timeout is the real cause.
    if (! started)
        how = "did not start";
    else if (timed_out)
        how = "timed out and was killed";
    else if (signal != 0)
        how = std::string ("ended by signal ") + std::to_string (signal) + " (" + strsignal (signal) + ")";
    else
        how = "exited with " + std::to_string (exit_code);

    // The end of the output holds the error; Ardour's start-up chatter does not.
    constexpr size_t tail = 4000;
    const auto shown = output.size() > tail ? "...\n" + output.substr (output.size() - tail) : output;
    return how + "; output:\n" + shown;
}

// True means that the fork worked, not that the program runs: a failed chdir or dup2 in the child
// shows up later as exit code 126, a failed execve as 127. `error` may be null.
bool Child_Process::start (const std::vector<std::string>& command, const Environment& environment,
                           const fs::path& folder, const fs::path& log, int pass_fd, std::string* error)
{
    const auto fail = [error] (const std::string& why) {
        if (error != nullptr)
            *error = why;
        return false;
    };
    // One object holds one child at a time. end() sets pid back to -1, after which the object can
    // start another.
    if (command.empty() || pid > 0)
        return fail ("nothing to start");

    // Everything the child uses is built before fork: between fork and exec
    // it makes async-signal-safe calls only.
    // Later changes of a variable win over earlier ones.
    std::map<std::string, std::optional<std::string>> changes;
    // A nullopt is kept in the map as well, so that the inherited variable is dropped below and
    // nothing is added in its place.
    for (const auto& [name, value] : environment)
        changes[name] = value;
    std::vector<std::string> variables;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        // The name is the part before the first '='. With a change for DISPLAY, an inherited
        // "DISPLAY=:0" is left out here and the new value, if there is one, is appended
        // afterwards.
        if (changes.count (entry.substr (0, entry.find ('='))) == 0)
            variables.push_back (entry);
    }
    for (const auto& [name, value] : changes)
        if (value)
            variables.push_back (name + "=" + *value);

    // These arrays only point into the strings of `command` and `variables`. Neither may change
    // from here to execve, since growing `variables` could move its strings and leave the pointers
    // dangling.
    std::vector<char*> argv, envp;
    for (const auto& a : command)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    for (const auto& v : variables)
        envp.push_back (const_cast<char*> (v.c_str()));
    envp.push_back (nullptr);

    // Close-on-exec keeps these two descriptors out of the program; the copies that dup2 puts on
    // 0, 1 and 2 don't inherit the flag and stay open.
    const int log_fd = ::open (log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int null_fd = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
    if (log_fd < 0 || null_fd < 0)
    {
        const auto why = "cannot open " + log.string() + ": " + std::strerror (errno);
        if (log_fd >= 0)
            ::close (log_fd);
        if (null_fd >= 0)
            ::close (null_fd);
        return fail (why);
    }

    // The child leaves through execve or _exit only. A plain exit would run the parent's exit
    // handlers and flush its copied stdio buffers a second time.
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::setpgid (0, 0);
        if (::chdir (folder.c_str()) != 0)
            ::_exit (126);
        ::dup2 (null_fd, STDIN_FILENO);
        ::dup2 (log_fd, STDOUT_FILENO);
        ::dup2 (log_fd, STDERR_FILENO);
        // This comes after the copies onto 0 to 2: if the log or /dev/null happened to be opened
        // as descriptor 3, it has already been duplicated when 3 is replaced.
        if (pass_fd >= 0 && ::dup2 (pass_fd, 3) < 0)
            ::_exit (126);
        ::execve (argv[0], argv.data(), envp.data());
        ::_exit (127);
    }
    ::close (log_fd);
    ::close (null_fd);
    if (child < 0)
        return fail (std::string ("fork failed: ") + std::strerror (errno));
    // From this side too, so that the group exists before anything signals it.
    ::setpgid (child, child);
    pid = child;
    // Clears the results of an earlier run, because end() sets only one of the two.
    code = -1;
    signal_number = 0;
    return true;
}

bool Child_Process::exited() const
{
    // A child that was never started or is already reaped counts as ended, so wait() returns at
    // once for it.
    if (pid <= 0)
        return true;
    // waitid also returns 0 when WNOHANG finds nothing to report; the zeroed si_pid is what tells
    // that case from a real exit. WNOWAIT leaves the child to be reaped by end().
    siginfo_t info {};
    return ::waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Polls about every 20 ms, so it can overrun `limit` by roughly one sleep. The child is asked
// before the clock, so one that has already ended gives true even with a limit of zero.
bool Child_Process::wait (std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (! exited())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return true;
}

// Blocks until the program is reaped, and only then are exit_code() and signal() meaningful. A
// second call does nothing, so the destructor can follow an explicit end().
void Child_Process::end (std::chrono::milliseconds grace)
{
    if (pid <= 0)
        return;
    // A negative ID in kill addresses the whole group. If the program has already ended, the
    // polite SIGTERM and the grace period are skipped, and processes it left behind get SIGKILL
    // directly.
    if (! exited())
    {
        ::kill (-pid, SIGTERM);
        wait (grace);
    }
    // Whatever the program left in its group goes too; the program itself is
    // still unreaped, so the group's ID cannot have been reused.
    ::kill (-pid, SIGKILL);
    int status = 0;
    // An interrupted waitpid has reaped nothing, so it is repeated; otherwise the status would be
    // read as 0 and taken for a clean exit.
    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (WIFEXITED (status))
        code = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        signal_number = WTERMSIG (status);
    // Forgetting the ID is essential: once reaped, the number may be given to an unrelated process
    // group, which a later end() would kill.
    pid = -1;
}

Run_Result run_process (const std::vector<std::string>& command, const Environment& environment,
                        const fs::path& folder, const fs::path& log, std::chrono::seconds limit)
{
    Run_Result result;
    Child_Process child;
    std::string error;
    if (! child.start (command, environment, folder, log, -1, &error))
    {
        // `started` stays false here, and the reason takes the place of the program's output so
        // that describe() shows it.
        result.output = error;
        return result;
    }
    result.started = true;
    // Recorded before end(), since a program that answers SIGTERM with exit code 0 must still
    // count as timed out. Such a run can take the limit plus end()'s grace of 3 seconds.
    result.timed_out = ! child.wait (limit);
    child.end();
    result.exit_code = child.exit_code();
    result.signal = child.signal();

    // The log is read after end(), when the program's group has been killed and its output is no
    // longer growing.
    std::ifstream in (log);
    std::stringstream text;
    text << in.rdbuf();
    result.output = text.str();
    return result;
}

std::vector<Record> records (const std::string& output, const std::string& kind)
{
    std::vector<Record> found;
    std::stringstream lines (output);
    std::string line;
    while (std::getline (lines, line))
    {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        if (line.rfind ("SV\t", 0) != 0)
            continue;
        Record fields;
        // Skips the three characters "SV\t". Empty fields are kept: "SV\tparam\t\t1" becomes
        // {"param", "", "1"}. At least one field is pushed, even for a bare "SV\t", so front()
        // below is valid.
        size_t from = 3;
        while (true)
        {
            const auto tab = line.find ('\t', from);
            fields.push_back (line.substr (from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos)
                break;
            from = tab + 1;
        }
        if (kind.empty() || fields.front() == kind)
            found.push_back (std::move (fields));
    }
    return found;
}

std::string number (double v)
{
    char text[64];
    // Seventeen significant digits are enough for a double to be read back unchanged; 0.1 is
    // written as 0.10000000000000001.
    std::snprintf (text, sizeof text, "%.17g", v);
    return text;
}

double to_double (const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod (text.c_str(), &end);
    // The whole text has to be a number, so "1.5x" is refused. Empty text needs its own test
    // because strtod then stops at the terminator, just as it does after a good number.
    if (text.empty() || end == nullptr || *end != 0)
    {
        ADD_FAILURE() << "not a number: \"" << text << "\"";
        return std::nan ("");
    }
    return value;
}

//==============================================================================
const Our_View& our_view()
{
    // Evaluated once per process and shared by its tests. A plug-in that fails to load is
    // remembered too, as a view with empty names and zero channels.
    static const Our_View view = [] {
        Our_View v;
        const auto module = host_test::shared_module();
        auto plugin = host_test::make_plugin();
        if (module == nullptr || plugin == nullptr)
            return v;
        v.vendor = module->factory_info().vendor;
        // Only the first class in the audio effect category is used; other classes in the module
        // are passed over.
        for (const auto& c : module->classes())
            if (c.category == kVstAudioEffectClass)
            {
                v.name = c.name;
                v.category = c.sub_categories;
                break;
            }
        for (const auto& bus : plugin->buses())
        {
            if (bus.media_type != Vst::kAudio)
                continue;
            const bool main = bus.bus_type == Vst::kMain;
            // Picks the counter by direction and bus type, then adds channels rather than buses:
            // an auxiliary input bus with 2 channels raises aux_inputs by 2.
            auto& count = bus.direction == Vst::kInput ? (main ? v.main_inputs : v.aux_inputs)
                                                       : (main ? v.main_outputs : v.aux_outputs);
            count += bus.channel_count;
        }
        v.parameters = plugin->parameters();
        return v;
    }();
    return view;
}

Param_Info our_parameter (const std::string& id)
{
    // Each call makes an instance of its own, so settings made on another one don't show in the
    // result.
    auto plugin = host_test::make_plugin();
    if (plugin == nullptr)
        return {};
    std::string error;
    const auto p = plugin->find_parameter (id, &error);
    if (! p)
    {
        ADD_FAILURE() << error;
        return {};
    }
    return *p;
}

double our_value (const std::string& id, const std::string& text)
{
    auto plugin = host_test::make_plugin();
    if (plugin == nullptr)
        return std::nan ("");
    const auto p = our_parameter (id);
    const auto value = plugin->text_value (p.id, text);
    if (! value)
    {
        ADD_FAILURE() << "the plug-in reads no value from \"" << text << "\" for " << id;
        return std::nan ("");
    }
    return *value;
}

// Settings reach the plug-in as parameter points of one silent 256-sample block, so it has to be
// prepared before and processed once before its latency can reflect them. A 0 is also returned on
// errors; those found after the plug-in was made are recorded as test failures.
uint32 our_latency (const std::vector<std::pair<std::string, std::string>>& settings)
{
    auto plugin = host_test::make_plugin();
    if (plugin == nullptr)
        return 0;
    constexpr int block = 256;
    std::string error;
    if (! plugin->prepare (48000.0, block, &error))
    {
        ADD_FAILURE() << error;
        return 0;
    }
    std::vector<Param_Point> points;
    for (const auto& [id, text] : settings)
    {
        const auto point = plugin->parse_param_assignment (id + "=" + text, &error);
        if (! point)
        {
            ADD_FAILURE() << error;
            return 0;
        }
        points.push_back (*point);
    }
    Audio out;
    if (! plugin->process (Audio::silence (2, block, 48000.0), nullptr, points, {}, out, nullptr, &error))
    {
        ADD_FAILURE() << error;
        return 0;
    }
    // A DAW answers kLatencyChanged by reactivating the plug-in.
    if (plugin->handler().wait_for_restart (Vst::kLatencyChanged, std::chrono::milliseconds (3000)))
        if (! plugin->prepare (48000.0, block, &error))
            ADD_FAILURE() << error;
    // If no restart request came within the 3 seconds, this is the latency from the first
    // preparation's activation as it now stands.
    return plugin->latency();
}

// `error` must point to a string: it is written without a check on each failure. On success it is
// left alone.
std::optional<std::vector<uint8_t>> component_state_from_chunk (const std::string& base64, std::string* error)
{
    juce::MemoryOutputStream decoded;
    if (! juce::Base64::convertFromBase64 (decoded, juce::String (base64).removeCharacters (" \t\r\n")))
    {
        *error = "the chunk is not base64";
        return std::nullopt;
    }
    const auto* bytes = static_cast<const uint8_t*> (decoded.getData());
    const auto size = (int64_t) decoded.getDataSize();

    // Reads a little-endian integer, or nothing when it would reach past the data. Going from the
    // last byte down, 2C 01 00 00 gives 1, then 1 * 256 + 44 = 300. Four-byte values are
    // sign-extended, so FF FF FF FF is -1.
    const auto read_le = [&] (int64_t at, int width) -> std::optional<int64_t> {
        if (at < 0 || at + width > size)
            return std::nullopt;
        uint64_t v = 0;
        for (int i = width - 1; i >= 0; --i)
            v = (v << 8) | bytes[at + i];
        return width == 4 ? (int64_t) (int32_t) v : (int64_t) v;
    };
    const auto tag_at = [&] (int64_t at, const char* tag) {
        return at >= 0 && at + 4 <= size && std::memcmp (bytes + at, tag, 4) == 0;
    };

    // "VST3", version, 32 characters of class ID, then the chunk list's offset.
    const auto list = read_le (40, 8);
    // The offset sits at 4 + 4 + 32 = 40. The list it points to starts with its own tag and a
    // 4-byte count, followed by entries of 20 bytes: tag, 8-byte offset, 8-byte length.
    if (! tag_at (0, "VST3") || ! list || ! tag_at (*list, "List"))
    {
        *error = "no VST3 preset header and chunk list (" + std::to_string (size) + " bytes)";
        return std::nullopt;
    }
    const auto entries = read_le (*list + 4, 4);
    for (int64_t i = 0; entries && i < *entries; ++i)
    {
        // With the list at 1000, entry 0 is at 1008 and entry 1 at 1028, whose offset is read at
        // 1032 and length at 1040.
        const auto entry = *list + 8 + i * 20;
        const auto offset = read_le (entry + 4, 8);
        const auto length = read_le (entry + 12, 8);
        // An entry that can't be read ends the search, so a count larger than the data holds
        // doesn't keep the loop running.
        if (! offset || ! length || *offset < 0 || *length < 0 || *offset + *length > size)
            break;
        // The bytes are copied out because `decoded` is destroyed on return.
        if (tag_at (entry, "Comp"))
            return std::vector<uint8_t> (bytes + *offset, bytes + *offset + *length);
    }
    *error = "the chunk list has no component state";
    return std::nullopt;
}

bool display_taken (int number)
{
    const auto n = std::to_string (number);
    // Only the files' existence is tested, so a lock file left by a server that has gone still
    // marks its number as taken.
    return fs::exists ("/tmp/.X" + n + "-lock") || fs::exists ("/tmp/.X11-unix/X" + n);
}

std::string unserved_display()
{
    // Above the numbers Xvfb servers of the tests pick.
    int number = 65000;
    while (display_taken (number) && number < 65535)
        ++number;
    // With 65000 and 65001 taken this gives ":65002". The number isn't reserved, merely unused
    // when asked.
    return ":" + std::to_string (number);
}

//==============================================================================
void Ardour_Test::SetUp()
{
    // Both tools are looked for before anything on disk is touched. A failed ASSERT leaves SetUp,
    // and GoogleTest then skips the test's body.
    const auto lua = find_program (ardour_lua_name);
    ASSERT_TRUE (lua && ::access (vst3_scanner, X_OK) == 0)
        << "Ardour 7 is not installed: these tests need ardour7-lua and " << vst3_scanner
        << " (apt-get install ardour, as in the README's set-up command)";
    ardour_lua = *lua;

    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite and test name together keep tests from sharing a folder. It is cleared at the start of
    // a run, so the logs of the last run stay until the same test runs again.
    folder = fs::path (SOLVANE_ARDOUR_TEST_OUTPUT_DIR) / (std::string (test->test_suite_name()) + "." + test->name());
    home = folder / "home";
    vst3_folder = folder / "vst3";
    bundle = vst3_folder / fs::path (SOLVANE_VST3_BUNDLE).filename();

    std::error_code failure;
    fs::remove_all (folder, failure);
    ASSERT_FALSE (failure) << "cannot clear " << folder << ": " << failure.message();
    fs::create_directories (home, failure);
    fs::create_directories (vst3_folder, failure);
    ASSERT_FALSE (failure) << "cannot make " << folder << ": " << failure.message();
    fs::copy (SOLVANE_VST3_BUNDLE, bundle, fs::copy_options::recursive | fs::copy_options::copy_symlinks, failure);
    ASSERT_FALSE (failure) << "cannot copy the bundle: " << failure.message();
    // Ardour takes a cache entry only when it is strictly newer than the
    // bundle, in whole seconds: a copy made in the second of its scan would
    // never be found.
    const auto past = fs::file_time_type::clock::now() - std::chrono::seconds (10);
    fs::last_write_time (bundle, past, failure);
    for (const auto& entry : fs::recursive_directory_iterator (bundle))
        fs::last_write_time (entry.path(), past, failure);
    ASSERT_FALSE (failure) << "cannot date the bundle's copy: " << failure.message();

    auto scanner_environment = environment();
    // Only the scanner gets Ardour's library folder; run_lua passes environment() as it is. Both
    // share its HOME and XDG folders, which is how the Lua tool finds the cache written here.
    scanner_environment.emplace_back ("LD_LIBRARY_PATH", ardour_lib_dir);
    scan = run_process ({ vst3_scanner, "-v", "-f", bundle.string() }, scanner_environment, folder,
                        folder / "vst3-scanner.log", std::chrono::seconds (60));
    ASSERT_TRUE (scan.succeeded()) << "ardour-vst3-scanner " << scan.describe();
}

// Lists changes to the inherited environment, not a complete one. It reads `home` and
// `vst3_folder`, so SetUp has to set them before the first call.
Environment Ardour_Test::environment() const
{
    return {
        { "HOME", home.string() },
        { "XDG_CONFIG_HOME", (home / ".config").string() },
        { "XDG_CACHE_HOME", (home / ".cache").string() },
        { "XDG_DATA_HOME", (home / ".local/share").string() },
        { "XDG_STATE_HOME", (home / ".local/state").string() },
        { "VST3_PATH", vst3_folder.string() },
        // Numbers in Lua's output with a decimal point, whatever the user's locale.
        { "LC_ALL", "C.UTF-8" },
        // The headless tools need no display, yet the plug-in connects to one
        // when instantiated, and JUCE takes ":0.0" when DISPLAY is unset: the
        // plug-in would join whatever server holds :0 and end Ardour when that
        // server goes. A display nobody serves keeps it off all of them.
        { "DISPLAY", unserved_display() },
        { "WAYLAND_DISPLAY", std::nullopt },
    };
}

Run_Result Ardour_Test::run_lua (const std::string& script, const std::vector<std::string>& arguments, std::chrono::seconds limit)
{
    std::vector<std::string> command { ardour_lua.string(), (fs::path (SOLVANE_ARDOUR_SCRIPTS) / script).string() };
    command.insert (command.end(), arguments.begin(), arguments.end());
    // The counter runs across all scripts of a test, so logs don't overwrite each other: "a.lua"
    // followed by "b.lua" gives a.1.log and b.2.log.
    const auto log = folder / (fs::path (script).stem().string() + "." + std::to_string (++runs) + ".log");
    auto result = run_process (command, environment(), folder, log, limit);
    // EXPECT rather than ASSERT, because the function must still return the result. The "done"
    // record is required separately, since exit code 0 alone doesn't show that the script reached
    // its end.
    EXPECT_TRUE (result.succeeded()) << script << " " << result.describe();
    EXPECT_FALSE (records (result.output, "done").empty()) << script << " did not finish; " << result.describe();
    return result;
}

// Whatever is absent stays at its default, so an unreadable file, a missing route and a missing
// plug-in all give empty strings or no state instead of an error.
Saved_Strip read_saved_strip (const fs::path& file)
{
    Saved_Strip out;
    const auto xml = juce::parseXML (juce::File (file.string()));
    if (xml == nullptr)
        return out;
    const auto* routes = xml->getChildByName ("Routes");
    if (routes == nullptr)
        return out;
    for (auto* route : routes->getChildIterator())
    {
        if (route->getStringAttribute ("name") != "Strip")
            continue;
        for (auto* c : route->getChildWithTagNameIterator ("Controllable"))
        {
            if (c->getStringAttribute ("name") == "mute")
                out.mute = c->getStringAttribute ("value").toStdString();
            // Prefers "self-solo" and falls back to "value" when that attribute is missing.
            if (c->getStringAttribute ("name") == "solo")
                out.solo = c->getStringAttribute ("self-solo", c->getStringAttribute ("value")).toStdString();
        }
        for (auto* processor : route->getChildWithTagNameIterator ("Processor"))
            if (processor->getStringAttribute ("type") == "vst3" && processor->getStringAttribute ("name") == "Sol Vane")
                if (auto* vst3 = processor->getChildByName ("vst3"))
                    if (auto* chunk = vst3->getChildByName ("chunk"))
                    {
                        std::string error;
                        // The reason for a failed decoding is dropped; the caller sees only that
                        // `state` is empty.
                        out.state = component_state_from_chunk (chunk->getAllSubText().toStdString(), &error);
                    }
    }
    return out;
}

} // namespace ardour_test

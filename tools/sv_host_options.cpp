// sv_host's usage text, the parsing of a command's options, and reading
// numbers, lists and files from the command line.
#include "sv_host_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>

namespace sv_host
{
// A raw string, printed as it stands, so its line breaks and indentation are the layout the user
// sees. A command added to run or run_plugin_command needs its entry here too, and the value
// counts given for params repeat constants in sv_host_info.cpp.
const char* const usage_text = R"(usage: sv_host [global options] <command> [options]

global options:
  --bundle PATH        plug-in bundle (.vst3 folder) or .so; default $SOLVANE_VST3_BUNDLE or the build's bundle
  --state FILE         load this component state before the command
  --direct             connect component and controller directly instead of through proxies
  --host-name NAME     the host's name the plug-in is told (IHostApplication), e.g. "Ardour"
  -v, --verbose        print every component-handler call

commands:
  info                 factory, classes, buses, parameter count, latency
  classes              factory classes with class info 2
  buses                buses with their arrangements
  params [--texts N] [--match TEXT]
                       every parameter: index, VST3 ID, title, flags, steps, default and texts
                       (all values of stepped parameters up to N=12, else N evenly spaced values)
  text PARAM NORM      value text of a normalised value
  value PARAM TEXT     normalised value of a text
  arrangements IN OUT [SIDECHAIN]
                       try setBusArrangements; arrangements: mono, stereo, 5.1, empty
  state-get [--out FILE] [--controller]
                       dump the component (or controller) state as hex, or write it raw
  state-set --in FILE [--out FILE]
                       give FILE to component and controller, then dump or write the state read back
  latency [--rate R] [--block N] [--param P=V]...
                       latency after prepare; with --param, processes one block with the changes
                       at sample 0, waits for restartComponent and reactivates as a DAW does
  process --in A.wav [--sidechain B.wav] --out C.wav [--rate R] [--block N]
          [--blocks N,N,...] [--param P=V[@SAMPLE]]... [--tail N] [--bits 16|24|32]
                       process a WAV file; the main buses follow the input's channel count

  presonus [--name TEXT] [--color HEX] [--mute 0|1] [--solo 0|1] [--index N] [--answer ID,...]
           [--after-connect] [--set ID=N]... [--in A.wav [--block N] [--param P=V[@SAMPLE]]...]
                       act as a PreSonus host with this track: notify the plug-in, print the track
                       its processor holds, make the editor's set calls (--set ID=N), print every
                       host-context call; with --in, process the file and print the gain
                       reduction the plug-in reports every 100 ms. --color is the host's value
                       (e.g. 0xff336699), --answer the IDs the host answers (default all five)

  view [--time MS] [--check WxH]... [--resize WxH]... [--force WxH]... [--no-follow]
                       open the editor in an X11 window as a Linux DAW does (needs an X display),
                       run its event loop for MS milliseconds (default 500) and print its size; each
                       --check prints what checkSizeConstraint makes of WxH, each --resize drags the
                       window to WxH (checkSizeConstraint, onSize) and prints the size it ends at,
                       each --force sizes the window to WxH without asking the view (onSize alone,
                       as Ardour does) and prints where it ends; --no-follow refuses the plug-in's
                       resizeView requests

PARAM is "#index", "id:N", the plug-in's parameter ID (e.g. "oversampling enabled") or a unique
title. V is a text the plug-in parses (e.g. "-6", "1", "on") or "norm:X" for a normalised value.
)";

// When an option is repeated the last one wins: "--texts 3 --texts 8" gives 8. The fallback serves
// an option that was not given.
std::string Command_Options::get (const std::string& key, const std::string& fallback) const
{
    const auto it = values.find (key);
    return it == values.end() || it->second.empty() ? fallback : it->second.back();
}

// For options meant to be repeated: the values come back in command-line order, and an option that
// was not given yields an empty list.
std::vector<std::string> Command_Options::all (const std::string& key) const
{
    const auto it = values.find (key);
    return it == values.end() ? std::vector<std::string> {} : it->second;
}

// Ends the process with code 1 from any depth, so callers need no error path after it and
// functions with a result need no return.
[[noreturn]] void die (const std::string& message)
{
    std::cerr << "sv_host: " << message << std::endl;
    // _Exit does not flush C streams, so output printed before the error could be lost when stdout
    // is a pipe or file. The null argument flushes every open output stream.
    std::fflush (nullptr);
    // Not exit(): the plug-in may still be loaded with its threads running,
    // and the process's static destructors would pull its state from under them.
    std::_Exit (1);
}

// Consumes the remaining arguments. Options and plain words may be mixed in any order, and an
// option in neither list ends the process, so a misspelt one is not silently ignored.
Command_Options parse_options (Args& args, const std::vector<std::string>& with_value, const std::vector<std::string>& flags)
{
    Command_Options options;
    while (! args.done())
    {
        const auto item = args.take();
        // Just a double dash marks an option. A single dash leaves the word positional, which lets
        // negative numbers and texts such as -6 through.
        if (item.rfind ("--", 0) == 0)
        {
            if (std::find (with_value.begin(), with_value.end(), item) != with_value.end())
            {
                if (args.done())
                    die (item + " needs a value");
                // The next word is taken whatever it looks like: "--in --out" makes --out the
                // value of --in.
                options.values[item].push_back (args.take());
            }
            else if (std::find (flags.begin(), flags.end(), item) != flags.end())
                options.values[item].push_back ("1");
            else
                die ("unknown option " + item);
        }
        else
        {
            options.positional.push_back (item);
        }
    }
    return options;
}

long long to_integer (const std::string& text, const std::string& what)
{
    char* end = nullptr;
    const auto v = std::strtoll (text.c_str(), &end, 10);
    // strtoll stops at the first character it cannot use, so the end pointer must have reached the
    // terminator: "12x" stops at x and is refused. Empty text needs its own test, since there the
    // end is the terminator as well.
    if (text.empty() || end == nullptr || *end != 0)
        die (what + " must be an integer: " + text);
    return v;
}

int to_int (const std::string& text, const std::string& what)
{
    const auto v = to_integer (text, what);
    // Compared in the wider type before the cast: 3000000000 fits long long but not int. Numbers
    // beyond long long are clamped by strtoll to its limits and are refused here as well.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        die (what + " is out of range: " + text);
    return (int) v;
}

// A 32-bit value as C writes it (decimal, 0x hex or 0 octal), e.g. a colour.
uint32_t to_uint32 (const std::string& text, const std::string& what)
{
    char* end = nullptr;
    const auto v = std::strtoull (text.c_str(), &end, 0);
    // strtoull accepts a minus sign and wraps the value, so -18446744073709551615 would come out
    // as 1; the search for a dash rules that out. A number too large for 64 bits is clamped to the
    // maximum and fails the upper limit.
    if (text.empty() || text.find ('-') != std::string::npos || end == nullptr || *end != 0 || v > 0xffffffffull)
        die (what + " must be a 32-bit unsigned value: " + text);
    return (uint32_t) v;
}

// The items of a comma-separated list, empty ones included.
std::vector<std::string> split_list (const std::string& list)
{
    std::vector<std::string> items;
    // The loop also runs when start equals the size, which produces the empty item after a
    // trailing comma. "64," gives "64" with start moving to 3, then an empty item, then start is 4
    // and the loop ends. An empty list gives one empty item.
    for (size_t start = 0; start <= list.size();)
    {
        // With no further comma find returns npos; min turns it into the list's end, so the last
        // item is cut correctly and start + 1 does not wrap.
        const auto comma = std::min (list.find (',', start), list.size());
        items.push_back (list.substr (start, comma - start));
        start = comma + 1;
    }
    return items;
}

double to_number (const std::string& text, const std::string& what)
{
    char* end = nullptr;
    const auto v = std::strtod (text.c_str(), &end);
    // strtod also reads "inf" and "nan" and returns infinity for an overflow such as 1e999; the
    // finite test refuses all of these.
    if (text.empty() || end == nullptr || *end != 0 || ! std::isfinite (v))
        die (what + " must be a number: " + text);
    return v;
}

std::vector<uint8_t> read_file (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        die ("cannot open " + path);
    // Stream-buffer iterators read raw bytes, where formatted input would skip whitespace. The
    // empty braces are the end-of-stream iterator. An empty file gives an empty vector.
    return std::vector<uint8_t> (std::istreambuf_iterator<char> (in), {});
}

void write_file (const std::string& path, const std::vector<uint8_t>& bytes)
{
    // An existing file is replaced. If the open fails, the stream stays in its failed state, write
    // does nothing, and the test below reports it.
    std::ofstream out (path, std::ios::binary);
    out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
    if (! out)
        die ("cannot write " + path);
}

} // namespace sv_host

// sv_host's command line: the usage text, a command's options, and the
// numbers, lists and files they name. A fault in them ends the run (die).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sv_host
{
extern const char* const usage_text;

// The arguments after the program's name, taken one by one.
struct Args
{
    std::vector<std::string> items;
    size_t next = 0;

    bool done() const { return next >= items.size(); }
    const std::string& peek() const { return items[next]; }
    std::string take() { return items[next++]; }
};

struct Command_Options
{
    std::map<std::string, std::vector<std::string>> values;
    std::vector<std::string> positional;

    bool has (const std::string& key) const { return values.count (key) != 0; }
    // The last value given for `key`, or `fallback`.
    std::string get (const std::string& key, const std::string& fallback = {}) const;
    // Every value given for `key`, in order.
    std::vector<std::string> all (const std::string& key) const;
};

// Prints "sv_host: message" and ends the process with exit code 1.
[[noreturn]] void die (const std::string& message);

// The rest of `args`: the options in `with_value` take the next item, those in
// `flags` stand alone; any other "--" item is an error.
Command_Options parse_options (Args& args, const std::vector<std::string>& with_value, const std::vector<std::string>& flags);

long long to_integer (const std::string& text, const std::string& what);
int to_int (const std::string& text, const std::string& what);
// A 32-bit value as C writes it (decimal, 0x hex or 0 octal), e.g. a colour.
uint32_t to_uint32 (const std::string& text, const std::string& what);
double to_number (const std::string& text, const std::string& what);
// The items of a comma-separated list, empty ones included.
std::vector<std::string> split_list (const std::string& list);

std::vector<uint8_t> read_file (const std::string& path);
void write_file (const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace sv_host

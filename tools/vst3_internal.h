// Helpers the host's own source files share. Not part of the library's
// interface: vst3_host.h does not include it.
#pragma once

#include <string>

namespace vst3_host
{

// Says why through `error`, when the caller asked, and returns false.
inline bool fail (std::string* error, const std::string& message)
{
    if (error != nullptr)
        *error = message;
    return false;
}

} // namespace vst3_host

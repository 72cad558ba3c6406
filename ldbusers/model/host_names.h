// The host name of a client's address, by a reverse lookup bounded to a
// fraction of a second and remembered for the rest of the run (a lookup
// that did not answer in time is not asked again).
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace quillmor::ldbusers {

inline constexpr std::chrono::milliseconds kHostLookupBound{300};

// Nothing when the address has no name, or none came within the bound
// (Windows: never looked up; ldbusers.exe sees no client addresses).
std::optional<std::string> host_name_of(const std::string& address);

} // namespace quillmor::ldbusers

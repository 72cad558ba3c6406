// The host name of a client's address, by a reverse lookup bounded to a
// fraction of a second and remembered for the rest of the run (a lookup
// that did not answer in time is not asked again).
#pragma once

#include <chrono>

namespace quillmor::ldbusers {

inline constexpr std::chrono::milliseconds kHostLookupBound{300};

// Sources::host_name_of gives nothing when the address has no name, or none
// came within the bound (Windows: never looked up; ldbusers.exe sees no
// client addresses).

} // namespace quillmor::ldbusers

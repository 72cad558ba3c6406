// The time of an event as text. Platform-free.
#pragma once

#include <chrono>
#include <string>

namespace quillmor::ldbusers {

using SystemTime = std::chrono::system_clock::time_point;

// ISO 8601 to the second with the local offset ("2026-12-17T10:42:05+01:00"),
// or in UTC ("2026-12-17T09:42:05Z").
std::string iso8601(SystemTime t, bool utc);

} // namespace quillmor::ldbusers

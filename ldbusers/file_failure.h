// The system's reason why a file cannot be opened for reading, for the one
// line that names the file that failed: strerror on Linux, the system's
// message on Windows. Asked only after a reading has failed; the test open
// is for reading only, shares everything and is closed at once.
#pragma once

#include <string>

namespace quillmor::ldbusers {

// "" when the file opens now (the failure was a later one, or it is gone).
std::string open_failure(const std::string& path);

} // namespace quillmor::ldbusers

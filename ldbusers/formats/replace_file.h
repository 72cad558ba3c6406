// --output=FILE: the whole answer written to a new file beside FILE and then
// renamed over it, so that a reader (a metrics collector reading a folder of
// such files, say) sees the old file or the new one, never half of one. The
// new file's name begins with a dot and does not end as FILE does, so that a
// collector that picks files by their ending ignores it.
#pragma once

#include <string>
#include <string_view>

namespace quillmor::ldbusers {

// Empty when written, or the system's reason why not.
std::string write_replacing(const std::string& path, std::string_view content);

} // namespace quillmor::ldbusers

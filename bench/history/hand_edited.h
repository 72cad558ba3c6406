// The text of a hand-edited history file, for the history benchmarks.
#pragma once

#include <cstddef>
#include <string>

namespace quillmor::bench {

// `size` bytes of paths of varied length with the breaks a hand edit leaves:
// mostly CR LF, some LF or CR alone, a few empty lines, no break at the end.
// The same size always gives the same text.
std::string HandEditedHistory(std::size_t size);

} // namespace quillmor::bench

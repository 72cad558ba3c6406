// The commands that a process holding user locks for a test or a
// demonstration takes on its standard input, one a line, while it holds:
// "hold N" (answered "held N") and "release N" ("released N"); a refusal is
// answered "failed hold N" or "failed release N", an unknown line "failed:
// unknown line ...". "stop" or the end of input ends it. The fixture tool and
// the tests' lock holder speak it alike, so a script drives either.
#pragma once

#include <functional>
#include <iosfwd>

namespace quillmor::lockfile {

// Says "ready", then answers commands until "stop" or the end of `in`.
void serve_lock_commands(std::istream& in, std::ostream& out,
                         const std::function<bool(int slot)>& hold,
                         const std::function<bool(int slot)>& release);

} // namespace quillmor::lockfile

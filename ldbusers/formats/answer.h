// The one writer of an answer to standard output, as coreutils'
// close_stdout: every mode writes its answer through it, and it alone words
// a failed write and gives the exit status that follows (OutputFailed,
// whatever else was found). Each write is flushed at once, so that a
// watch's events are read as they come; the first failure is said in one
// line with the system's reason (a full disk, a closed pipe), and nothing
// is written after it. Platform-free.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "ldbusers/base/exit_status.h"

namespace quillmor::ldbusers {

class Answer {
  public:
    // Puts text out on standard output (the terminal's write, for the table).
    using Put = std::function<void(std::FILE* stream, std::string_view text)>;
    // Says one line on standard error, without the program's name.
    using Say = std::function<void(const std::string& line)>;

    // `put` empty: the bytes go out as they are.
    explicit Answer(Say say, Put put = {}) : say_(std::move(say)), put_(std::move(put)) {}

    // Writes `text` and flushes it; false when it could not be written,
    // now or before.
    bool write(std::string_view text);

    // The answer could not reach `where` (the file of --output, "'PATH'")
    // for the system's reason `why`: said once, as a failed write is.
    void failed(const std::string& where, const std::string& why);

    // `found`, or OutputFailed when the answer could not be written.
    ExitStatus status(ExitStatus found) const { return failed_ ? ExitStatus::OutputFailed : found; }

  private:
    Say say_;
    Put put_;
    bool failed_ = false;
};

} // namespace quillmor::ldbusers

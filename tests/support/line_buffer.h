// Output of a child process, read in pieces, handed out as whole lines: the
// tests' fixture and lock-holding processes answer one line per command.
// Platform-free (native and Windows tests share it).
#pragma once

#include <cstddef>
#include <string>

namespace quillmor::testing {

class LineBuffer {
  public:
    void append(const char* bytes, std::size_t n) { pending_.append(bytes, n); }

    // The next whole line, without its LF or CR LF; false while none is complete.
    bool take(std::string& line) {
        const auto eol = pending_.find('\n');
        if (eol == std::string::npos)
            return false;
        line = pending_.substr(0, eol);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        pending_.erase(0, eol + 1);
        return true;
    }

  private:
    std::string pending_;
};

} // namespace quillmor::testing

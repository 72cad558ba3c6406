/*
 * Words why a path cannot be opened on Windows: it tries msldbusr::open_shared, and on failure
 * turns GetLastError's code into the system's message, trimmed to one line.
 */
#include "ldbusers/file_failure.h"

#include <windows.h>

#include "msldbusr/win_files.h"

namespace quillmor::ldbusers {

std::string open_failure(const std::string& path) {
    const auto file = msldbusr::open_shared(path);
    if (file)
        return {};
    const DWORD error = GetLastError();
    char text[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, text, sizeof text, nullptr);
    std::string out(text, n);
    // One line: the system's text ends in ". \r\n" or the like.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' ||
                            out.back() == '.'))
        out.pop_back();
    // FormatMessageA gives 0 characters for a code it has no text for, and the code's number is
    // used instead.
    return out.empty() ? "error " + std::to_string(error) : out;
}

} // namespace quillmor::ldbusers

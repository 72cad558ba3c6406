/*
 * Writes the content to a temporary file beside the target, flushes it, then moves it over the
 * target; returns an empty string on success, or the system's message for the first failing call,
 * with the temporary deleted.
 */
#include <windows.h>

#include <algorithm>

#include "ldbusers/base/paths.h"
#include "ldbusers/modes/platform_half.h"
#include "msldbusr/win_files.h"
#include "win/unique_handle.h"

namespace quillmor::ldbusers {

std::string write_replacing(const std::string& path, std::string_view content) {
    const auto [folder, name] = split_path(path);
    // The process ID keeps two processes writing the same path from sharing one temporary name.
    const std::string temp = folder + "." + name + "." + std::to_string(GetCurrentProcessId()) + ".new";
    const DWORD failed = [&]() -> DWORD {
        const quillmor::win::UniqueFile file(CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                         FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            return GetLastError();
        for (std::size_t done = 0; done < content.size();) {
            // WriteFile takes a DWORD count, so at most 1 MiB goes per call; a partial write
            // advances `done` by what was written.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 20));
            DWORD written = 0;
            if (!WriteFile(file.get(), content.data() + done, chunk, &written, nullptr))
                return GetLastError();
            done += written;
        }
        return FlushFileBuffers(file.get()) ? 0 : GetLastError();
    }();
    if (failed != 0) {
        DeleteFileA(temp.c_str());
        return msldbusr::system_message(failed);
    }
    // REPLACE_EXISTING lets the move overwrite an existing target; WRITE_THROUGH returns only
    // after the move is on disk.
    if (!MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        DeleteFileA(temp.c_str());
        return msldbusr::system_message(code);
    }
    return {};
}

} // namespace quillmor::ldbusers

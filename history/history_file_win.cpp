#include "history/history_file_win.h"
#include "win/text.h"
#include "win/unique_handle.h"

#include <windows.h>

#include <climits>
#include <utility>

#include "history/history_file_detail_win.h"

namespace quillmor::history {

namespace {

using FileHandle = quillmor::win::UniqueFile;

} // namespace

Entries LoadHistoryFile(const std::string& path, std::size_t max_lines) {
    FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        throw HistoryFileError("Cannot open file " + path);

    // Read to the end rather than to the size seen at opening: the size is
    // only a hint for the buffer.
    std::string bytes;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0 &&
        static_cast<unsigned long long>(size.QuadPart) < bytes.max_size())
        bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char chunk[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr))
            throw HistoryFileError("Stream read error");
        if (got == 0)
            break;
        bytes.append(chunk, got);
    }
    return ParseHistoryText(bytes, max_lines);
}

void detail::SaveHistoryFileWith(const std::string& path, const Entries& entries, WriteFn write) {
    // Built before the old file is replaced, so that running out of memory
    // here leaves it as it was.
    const std::string text = SerializeHistoryText(entries);
    // Windows refuses to replace a read-only file; Wine run by the superuser
    // would replace it all the same, so the attribute is honoured here too.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw HistoryFileError("Cannot create file " + path);
    FileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        throw HistoryFileError("Cannot create file " + path);
    if (text.empty())
        return;
    if constexpr (sizeof(std::size_t) > sizeof(DWORD)) {
        if (text.size() > MAXDWORD)
            throw HistoryFileError("Stream write error");
    }
    DWORD written = 0;
    const DWORD want = static_cast<DWORD>(text.size());
    if (!write(file.get(), text.data(), want, &written, nullptr) || written != want)
        throw HistoryFileError("Stream write error");
}

void SaveHistoryFile(const std::string& path, const Entries& entries) {
    detail::SaveHistoryFileWith(path, entries, &WriteFile);
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    return quillmor::win::SameTextIgnoringCase(a, b);
}

} // namespace quillmor::history

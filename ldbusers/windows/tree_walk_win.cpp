// Windows: folders listed with FindFirstFileExW (the basic information, in
// large fetches). A reparse point (a junction, a link or a mount point) to a
// folder is entered only when links are followed, and then only on the same
// volume unless asked; each folder's file ID detects loops. Names are
// handed on in the system's ANSI code page, as every file is opened; a name
// that the code page cannot write is skipped with a warning.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "ldbusers/modes/platform_half.h"
#include "win/text.h"
#include "msldbusr/win_files.h"
#include "win/unique_handle.h"

namespace quillmor::ldbusers {

namespace {

using quillmor::win::Narrow;
using quillmor::win::Widen;

// The name in the ANSI code page, or nothing when it cannot be written there.
std::optional<std::string> ansi(std::wstring_view wide) {
    std::string narrow = Narrow(CP_ACP, wide, "?");
    if (Widen(CP_ACP, narrow) != wide)
        return std::nullopt;
    return narrow;
}

bool dots(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

using Id = std::tuple<DWORD, DWORD, DWORD>; // volume serial, file index high and low

std::optional<Id> id_of(const std::wstring& folder) {
    const quillmor::win::UniqueFile h(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h || !GetFileInformationByHandle(h.get(), &info))
        return std::nullopt;
    return Id{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

struct Level {
    std::string path;
    std::wstring wide;
    std::optional<Id> id;
    std::vector<std::wstring> subfolders;
    std::size_t next = 0;
};

// Lists the folder; false when it cannot be read.
template <typename Each>
bool list(const std::wstring& folder, WalkSink& sink, const std::string& path, Each each) {
    WIN32_FIND_DATAW data{};
    const quillmor::win::UniqueFind find(FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                                                          FindExSearchNameMatch, nullptr,
                                                          FIND_FIRST_EX_LARGE_FETCH));
    if (!find) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND)
            return true;
        sink.unreadable(path, msldbusr::system_message(code));
        return false;
    }
    do {
        if (!dots(data.cFileName))
            each(data);
    } while (FindNextFileW(find.get(), &data));
    const DWORD code = GetLastError();
    if (code != ERROR_NO_MORE_FILES) {
        sink.unreadable(path, msldbusr::system_message(code));
        return false;
    }
    return true;
}

void read_folder(Level& level, bool follow, bool subfolders, WalkSink& sink) {
    sink.folder(level.path);
    FolderPairs pairs;
    const bool read = list(level.wide, sink, level.path, [&](const WIN32_FIND_DATAW& d) {
        const bool folder = d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        const bool reparse = d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
        if (folder) {
            if (subfolders && (!reparse || follow))
                level.subfolders.push_back(d.cFileName);
            return;
        }
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
            return;
        if (const auto name = ansi(d.cFileName); name && is_lock_file_name(*name))
            pairs.add_lock_file(*name);
        else if (!name && is_lock_file_name(Narrow(CP_ACP, d.cFileName, "?")))
            sink.unreadable(join_path(level.path, Narrow(CP_ACP, d.cFileName, "?")),
                            "its name cannot be written in the system's code page");
    });
    if (!read)
        return;
    if (!pairs.empty()) {
        list(level.wide, sink, level.path, [&](const WIN32_FIND_DATAW& d) {
            if (d.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
                return;
            if (const auto name = ansi(d.cFileName); name && !is_lock_file_name(*name))
                pairs.offer(*name);
        });
    }
    for (const FolderPairs::Pair& p : pairs.pairs()) {
        if (p.database.empty())
            sink.lock_without_database(join_path(level.path, p.lock_file));
        else
            sink.database(join_path(level.path, p.database), join_path(level.path, p.lock_file));
    }
    std::sort(level.subfolders.begin(), level.subfolders.end());
}

std::wstring wide_folder(const std::string& path) {
    std::wstring w = Widen(CP_ACP, path);
    while (w.size() > 1 && (w.back() == L'\\' || w.back() == L'/') && w[w.size() - 2] != L':')
        w.pop_back();
    if (!w.empty() && (w.back() == L'\\' || w.back() == L'/'))
        w.pop_back(); // "C:\" is listed as "C:\*"
    return w;
}

} // namespace

// Other processes' handles cannot be seen here, so a database with no lock
// file is never taken for one held open.
void walk_tree(const std::string& root, const WalkOptions& options, WalkSink& sink,
               const HeldOpen&) {
    std::vector<Level> path;
    std::set<Id> seen;
    const auto enter = [&](Level level) {
        // Every folder's ID is taken, links followed or not: a file server
        // may show a link of its own file system as a plain folder.
        level.id = id_of(level.wide);
        if (level.id && !path.empty()) {
            if (options.follow && !options.all_file_systems && path.front().id &&
                std::get<0>(*level.id) != std::get<0>(*path.front().id))
                return;
            if (std::any_of(path.begin(), path.end(), [&](const Level& l) { return l.id == level.id; })) {
                sink.loop(level.path);
                return;
            }
        }
        if (level.id && !seen.insert(*level.id).second)
            return;
        read_folder(level, options.follow, true, sink);
        path.push_back(std::move(level));
    };
    enter(Level{root, wide_folder(root), {}, {}, 0});
    while (!path.empty()) {
        Level& top = path.back();
        if (top.next == top.subfolders.size()) {
            path.pop_back();
            continue;
        }
        const std::wstring name = top.subfolders[top.next++];
        const auto narrow = ansi(name);
        if (!narrow) {
            sink.unreadable(join_path(top.path, Narrow(CP_ACP, name, "?")),
                            "its name cannot be written in the system's code page");
            continue;
        }
        Level child{join_path(top.path, *narrow), top.wide + L"\\" + name, {}, {}, 0};
        enter(std::move(child));
    }
}

void scan_folder(const std::string& folder, WalkSink& sink, const HeldOpen&) {
    Level level{folder, wide_folder(folder), {}, {}, 0};
    read_folder(level, false, false, sink);
}

} // namespace quillmor::ldbusers

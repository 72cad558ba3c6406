#include "app/file_exists.h"

#include "win/unique_handle.h"

#include <windows.h>

bool FileExists(const std::string& path) {
    WIN32_FIND_DATAA found{};
    quillmor::win::UniqueFind search(::FindFirstFileA(path.c_str(), &found));
    if (!search) return false;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    FILETIME local{};
    if (!::FileTimeToLocalFileTime(&found.ftLastWriteTime, &local)) return false;
    WORD dosDate = 0, dosTime = 0;
    if (!::FileTimeToDosDateTime(&local, &dosDate, &dosTime)) return false;
    // The year field of a DOS date counts 0 to 127 from 1980. Some systems
    // convert later years up to 2116 with the year wrapped round, so the range
    // is checked here too.
    SYSTEMTIME fields{};
    if (!::FileTimeToSystemTime(&local, &fields)) return false;
    return fields.wYear >= 1980 && fields.wYear <= 2107;
}

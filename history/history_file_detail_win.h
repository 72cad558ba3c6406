// The seam under SaveHistoryFile, for tests that must see a write cut short.
#pragma once

#include <windows.h>

#include <string>

#include "history/history.h"

namespace quillmor::history::detail {

// WriteFile's shape.
using WriteFn = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);

// SaveHistoryFile with `write` in place of WriteFile.
void SaveHistoryFileWith(const std::string& path, const Entries& entries, WriteFn write);

} // namespace quillmor::history::detail

// Functions of system DLLs that only some user actions need, bound on first
// use: under Wine, loading comdlg32 and shell32 at start-up made the program
// take a third longer to show its window.
#pragma once

#include <windows.h>

namespace gui {

// The address of `name` in the DLL `dll` of the system directory, which is
// loaded on the first request and stays loaded for the program's life.
// Null when the DLL or the function is missing.
FARPROC SystemProc(const char* dll, const char* name);

// SystemProc as a pointer of the function's own type `Fn`.
template <typename Fn>
Fn SystemFunction(const char* dll, const char* name) {
    // Through the generic function type, which converts to any other without complaint.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(SystemProc(dll, name)));
}

} // namespace gui

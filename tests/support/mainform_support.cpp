/*
 * Sets up, once per process, the application object that a main window in the test's own process
 * needs. Also builds main-window options whose Windows directory is a given folder, answering as
 * GetWindowsDirectoryA does.
 */
#include "tests/support/mainform_support.h"

#include "gui/application.h"
#include "tests/support/win_driver.h"

#include <windows.h>

#include <algorithm>

namespace quillmor::testing {

// The static's initialiser runs the lambda on the first call only, so later calls change neither
// the module nor the title.
void InitializeApplicationOnce() {
    static const bool done = [] {
        gui::Application::Get().Initialize(::GetModuleHandleA(nullptr));
        gui::Application::Get().SetTitle("Quillmor");
        return true;
    }();
    (void)done;
}

MainformOptions WindowsDirectoryOptions(const std::string& dir) {
    MainformOptions o;
    o.getWindowsDirectory = [dir](char* buffer, UINT size) -> UINT {
        // A buffer too small is left untouched and gets the size needed, terminator included:
        // "C:\W" (4 characters) with size 4 returns 5.
        if (dir.size() + 1 > size) return static_cast<UINT>(dir.size() + 1);
        std::copy(dir.begin(), dir.end(), buffer);
        buffer[dir.size()] = '\0';
        return static_cast<UINT>(dir.size());
    };
    return o;
}

} // namespace quillmor::testing

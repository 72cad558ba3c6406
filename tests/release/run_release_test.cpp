// What a Windows user does after download: the 64-bit zip unpacked, its
// msldbusr.dll copied into the Windows directory of a fresh machine, and
// quillmor.exe started from the unpacked folder. Its main window must show,
// and close when the user confirms.
#include "tests/support/win_driver.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qt = quillmor::testing;

namespace {

struct Process {
    PROCESS_INFORMATION pi{};
    ~Process() {
        if (!pi.hProcess) return;
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    bool Ended() const { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }
};

} // namespace

TEST(Release64, UnpackedProgramStartsWithTheLibraryInTheWindowsDirectory) {
    const char* unpacked = std::getenv("QUILLMOR_UNPACKED");
    ASSERT_NE(unpacked, nullptr);
    const std::string folder = qt::WinePath(unpacked) + "\\quillmor-1.0-win64";

    char windir[MAX_PATH] = {};
    ASSERT_GT(GetWindowsDirectoryA(windir, MAX_PATH), 0u);
    const std::string installed = std::string(windir) + "\\msldbusr.dll";
    ASSERT_TRUE(CopyFileA((folder + "\\msldbusr.dll").c_str(), installed.c_str(), FALSE))
        << "copy into " << installed;

    const std::string exe = folder + "\\quillmor.exe";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    Process p;
    ASSERT_TRUE(CreateProcessA(exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                               folder.c_str(), &si, &p.pi))
        << exe;

    qt::WindowQuery mainQuery;
    mainQuery.caption = "Quillmor";
    mainQuery.processId = p.pi.dwProcessId;
    HWND main = qt::WaitForWindow(mainQuery);
    ASSERT_NE(main, nullptr) << "no main window";
    // The main window, not a message box of the same caption: it has the path box.
    EXPECT_NE(qt::FindChild(main, "Edit"), nullptr);

    PostMessageA(main, WM_CLOSE, 0, 0);
    qt::WindowQuery confirmQuery;
    confirmQuery.caption = "Confirm";
    confirmQuery.processId = p.pi.dwProcessId;
    HWND confirm = qt::WaitForWindow(confirmQuery);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(qt::MessageText(confirm), "Terminate this application?");
    ASSERT_TRUE(qt::PressButton(confirm, "&Yes"));
    EXPECT_TRUE(qt::WaitUntil([&] { return p.Ended(); })) << "the program did not end after Yes";
}

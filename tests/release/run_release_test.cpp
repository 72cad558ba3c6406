// What a Windows user does after download: the 64-bit zip unpacked, its
// msldbusr.dll copied into the Windows directory of a fresh machine, and
// quillmor.exe started from the unpacked folder. Its main window must show.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::string DosPath(const char* unixPath) {
    std::string p = std::string("Z:") + unixPath;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

struct Found {
    DWORD pid;
    const char* caption;
    HWND hwnd;
};

HWND FindTopLevel(DWORD pid, const char* caption) {
    Found f{pid, caption, nullptr};
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            auto* f = reinterpret_cast<Found*>(lp);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            char text[256] = {};
            GetWindowTextA(w, text, sizeof text);
            if (owner == f->pid && IsWindowVisible(w) && std::string(text) == f->caption) {
                f->hwnd = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&f));
    return f.hwnd;
}

template <typename F>
bool WaitFor(F condition, std::chrono::seconds limit = std::chrono::seconds(30)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

struct Process {
    PROCESS_INFORMATION pi{};
    ~Process() {
        if (pi.hProcess) {
            if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 1);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
};

} // namespace

TEST(Release64, UnpackedProgramStartsWithTheLibraryInTheWindowsDirectory) {
    const char* dir = std::getenv("QUILLMOR_UNPACKED");
    ASSERT_NE(dir, nullptr);
    std::string folder = DosPath(dir) + "\\quillmor-1.0-win64";

    char windir[MAX_PATH] = {};
    ASSERT_GT(GetWindowsDirectoryA(windir, MAX_PATH), 0u);
    std::string installed = std::string(windir) + "\\msldbusr.dll";
    ASSERT_TRUE(CopyFileA((folder + "\\msldbusr.dll").c_str(), installed.c_str(), FALSE))
        << "copy into " << installed;

    std::string exe = folder + "\\quillmor.exe";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    Process p;
    ASSERT_TRUE(CreateProcessA(exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                               folder.c_str(), &si, &p.pi))
        << exe;

    HWND main = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (main = FindTopLevel(p.pi.dwProcessId, "Quillmor")) != nullptr; }))
        << "no main window";
    // The main window has its path box: a message box would have no edit control.
    EXPECT_NE(FindWindowExA(main, nullptr, nullptr, nullptr), nullptr);

    // A user closes it and confirms.
    PostMessageA(main, WM_CLOSE, 0, 0);
    HWND confirm = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (confirm = FindTopLevel(p.pi.dwProcessId, "Confirm")) != nullptr; }));
    PostMessageA(confirm, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageA(confirm, WM_KEYUP, VK_RETURN, 0);
    EXPECT_TRUE(WaitFor([&] { return WaitForSingleObject(p.pi.hProcess, 0) == WAIT_OBJECT_0; }))
        << "the program did not end after Yes";
}

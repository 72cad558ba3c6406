// Start-up as a user meets it, in a process of its own (mainform_host.exe)
// with a Windows directory of the test's own: every failed start shows its
// reason, then "Terminating Application", and the program ends without the
// closing question and without touching the history file.
#include "tests/support/win_driver.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qt = quillmor::testing;

namespace {

const std::string kHost = qt::WinePath(QUILLMOR_HOST_EXE);

// A box of the program: a dialog with that caption.
HWND WaitForBox(const qt::Process& p, const std::string& caption) {
    qt::WindowQuery q;
    q.className = "#32770";
    q.caption = caption;
    q.processId = p.Id();
    return qt::WaitForWindow(q);
}

// The program's main window, made before the start can fail and never shown then.
HWND MainWindowOf(const qt::Process& p) {
    qt::WindowQuery q;
    q.className = "QuillmorForm";
    q.caption = "Quillmor";
    q.processId = p.Id();
    q.visibleOnly = false;
    const std::vector<HWND> found = qt::FindWindows(q);
    return found.empty() ? nullptr : found.front();
}

bool ConfirmShown(const qt::Process& p) {
    qt::WindowQuery q;
    q.caption = "Confirm";
    q.processId = p.Id();
    return !qt::FindWindows(q).empty();
}

// The Windows directory of a failed start: a folder whose history file the
// program must not touch.
struct FailedStart {
    const char* name;
    // Prepares `dir` and gives the arguments of the host.
    std::function<std::string(const std::string& dir)> arguments;
    // The first message, from the folder the arguments name.
    std::function<std::string(const std::string& dir)> reason;
};

// On a command line a backslash before the closing quote must be doubled.
std::string Windir(const std::string& dir) {
    return "--windir \"" + dir + (dir.back() == '\\' ? "\\" : "") + "\"";
}

// A folder whose path is exactly `length` characters long, made of nested
// folders under `dir` (a single folder name may hold at most 248 characters).
std::string FolderOfLength(const std::string& dir, std::size_t length) {
    std::string path = dir;
    while (path.size() < length) {
        const std::size_t room = length - path.size() - 1; // one for the backslash
        const std::size_t part = room > 100 ? 50 : room;
        path += "\\" + std::string(part, 'd');
        ::CreateDirectoryA(path.c_str(), nullptr);
    }
    return path;
}

const FailedStart kFailedStarts[] = {
    {"LibraryMissing", [](const std::string& d) { return Windir(d); },
     [](const std::string& d) { return d + "\\msldbusr.dll does not exist."; }},
    {"LibraryIsAFolder",
     [](const std::string& d) {
         ::CreateDirectoryA((d + "\\msldbusr.dll").c_str(), nullptr);
         return Windir(d);
     },
     [](const std::string& d) { return d + "\\msldbusr.dll does not exist."; }},
    {"LibraryIsNoLibrary",
     [](const std::string& d) {
         qt::WriteFile(d + "\\msldbusr.dll", "This file is no library.\r\n");
         return Windir(d);
     },
     [](const std::string&) { return std::string("Could not obtain DLL handle"); }},
    {"LibraryLacksTheEntryPoint",
     [](const std::string& d) {
         qt::CopyDouble("nofunc", d);
         return Windir(d);
     },
     [](const std::string&) { return std::string("Can't locate function LDBUser_GetUsers"); }},
    // Only the Windows directory's own path fails there: the library lies
    // in the folder that a correct reading of that path names.
    {"WindowsDirectoryAtADriveRoot", [](const std::string&) { return Windir("C:\\"); },
     [](const std::string&) { return std::string("C:\\msldbusr.dll does not exist."); }},
    {"WindowsDirectoryNotGiven", [](const std::string&) { return std::string("--windir-fails"); },
     [](const std::string&) { return std::string("Cannot find the Windows directory."); }},
    {"WindowsDirectoryLongerThanTheBuffer",
     [](const std::string& d) { return Windir(d + "\\" + std::string(300, 'w')); },
     [](const std::string&) {
         return std::string("The path of the Windows directory is longer than 254 characters.");
     }},
    {"WindowsDirectoryOf255Characters",
     [](const std::string& d) { return Windir(FolderOfLength(d, 255)); },
     [](const std::string&) {
         return std::string("The path of the Windows directory is longer than 254 characters.");
     }},
    // 254 characters still fit the buffer: the start goes on to the library.
    {"WindowsDirectoryOf254Characters",
     [](const std::string& d) { return Windir(FolderOfLength(d, 254)); },
     [](const std::string& d) { return FolderOfLength(d, 254) + "\\msldbusr.dll does not exist."; }},
    // The library is there, but its path would not fit the 255-byte buffer.
    {"LibraryPathLongerThan254",
     [](const std::string& d) {
         const std::string dir = FolderOfLength(d, 244); // + "\msldbusr.dll" = 257
         qt::CopyDouble("getusers", dir);
         return Windir(dir);
     },
     [](const std::string& d) {
         return FolderOfLength(d, 244) + "\\msldbusr.dll is longer than 254 characters.";
     }},
};

class FailedStartCase : public ::testing::TestWithParam<FailedStart> {};

TEST_P(FailedStartCase, ShowsTheReasonThenEndsWithoutAsking) {
    const FailedStart& row = GetParam();
    const std::string dir = qt::NewFolder(row.name);
    const std::string args = row.arguments(dir);
    const std::string expected = row.reason(dir);
    // A history file that was there before must stay as it was.
    const std::string ini = dir + "\\quillmor.ini";
    const std::string before = "C:\\data\\one.mdb\r\n";
    ASSERT_TRUE(qt::WriteFile(ini, before));
    if (std::string(row.name) == "WindowsDirectoryAtADriveRoot") {
        ASSERT_FALSE(qt::PathExists("C:\\msldbusr.dll")) << "the test prefix must have no C:\\msldbusr.dll";
    }

    qt::Process p = qt::Process::Start(kHost, args);
    HWND reason = WaitForBox(p, "Quillmor");
    ASSERT_NE(reason, nullptr) << "no message box";
    EXPECT_EQ(qt::MessageText(reason), expected);
    EXPECT_EQ(qt::ButtonCaptions(reason), std::vector<std::string>{"OK"});
    // Both boxes belong to the main window, hidden as it still is: no
    // taskbar button of their own.
    const HWND main = MainWindowOf(p);
    ASSERT_NE(main, nullptr) << "no main window behind the box";
    EXPECT_FALSE(::IsWindowVisible(main));
    EXPECT_EQ(::GetWindow(reason, GW_OWNER), main);
    ASSERT_TRUE(qt::PressButton(reason, "OK"));
    ASSERT_TRUE(qt::WaitUntil([&] { return !::IsWindow(reason); }));

    HWND terminating = WaitForBox(p, "Quillmor");
    ASSERT_NE(terminating, nullptr) << "no second message box";
    EXPECT_EQ(qt::MessageText(terminating), "Terminating Application");
    EXPECT_EQ(::GetWindow(terminating, GW_OWNER), main);
    ASSERT_TRUE(qt::PressButton(terminating, "OK"));

    // The event loop ends as soon as it starts: the process ends, never asking.
    bool asked = false;
    EXPECT_TRUE(qt::WaitUntil([&] {
        asked = asked || ConfirmShown(p);
        return !p.Running();
    }));
    EXPECT_FALSE(asked) << "\"Terminate this application?\" was asked";
    EXPECT_EQ(qt::ReadFile(ini), before);
}

// The failed start writes nothing: no history file appears where there was none.
TEST(Startup, FailedStartCreatesNoHistoryFile) {
    const std::string dir = qt::NewFolder("nohistory");
    qt::Process p = qt::Process::Start(kHost, Windir(dir));
    for (int box = 0; box < 2; ++box) {
        HWND w = WaitForBox(p, "Quillmor");
        ASSERT_NE(w, nullptr) << "box " << box;
        ASSERT_TRUE(qt::PressButton(w, "OK"));
        ASSERT_TRUE(qt::WaitUntil([&] { return !::IsWindow(w); }));
    }
    ASSERT_TRUE(p.WaitForExit());
    EXPECT_FALSE(qt::PathExists(dir + "\\quillmor.ini"));
}

INSTANTIATE_TEST_SUITE_P(Start, FailedStartCase, ::testing::ValuesIn(kFailedStarts),
                         [](const ::testing::TestParamInfo<FailedStart>& r) {
                             return std::string(r.param.name);
                         });

// Without a Windows directory of a test's own, the program asks Windows.
TEST(Startup, AsksWindowsForItsDirectoryByDefault) {
    char windir[MAX_PATH] = {};
    const UINT n = ::GetWindowsDirectoryA(windir, sizeof windir);
    ASSERT_GT(n, 0u);
    std::string library = std::string(windir, n);
    if (library.back() != '\\') library += '\\';
    library += "msldbusr.dll";
    if (qt::PathExists(library)) GTEST_SKIP() << library << " exists in the test prefix";

    qt::Process p = qt::Process::Start(kHost);
    HWND reason = WaitForBox(p, "Quillmor");
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(qt::MessageText(reason), library + " does not exist.");
    qt::PressButton(reason, "OK");
    ASSERT_TRUE(qt::WaitUntil([&] { return !::IsWindow(reason); }));
    HWND terminating = WaitForBox(p, "Quillmor");
    ASSERT_NE(terminating, nullptr);
    qt::PressButton(terminating, "OK");
    EXPECT_TRUE(p.WaitForExit());
}

// With the library in place the window opens, shown and idle, asking nothing.
TEST(Startup, OpensTheWindowWhenTheLibraryBinds) {
    const std::string dir = qt::NewFolder("binds");
    ASSERT_TRUE(qt::CopyDouble("getusers", dir));
    qt::Process p = qt::Process::Start(kHost, Windir(dir));
    HWND main = p.WaitForMainWindow("Quillmor");
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(::IsWindowVisible(main));
    EXPECT_EQ(WaitForInputIdle(p.Handle(), 20000), 0u);
    qt::WindowQuery boxes;
    boxes.className = "#32770";
    boxes.processId = p.Id();
    EXPECT_TRUE(qt::FindWindows(boxes).empty()) << "a message box at a good start";
    EXPECT_FALSE(ConfirmShown(p));
}

} // namespace

// quillmor.exe started as a user starts it, in a Windows whose directory
// holds no lock-file user library: it says so, says it terminates, and ends
// without asking anything and without touching its history file.
#include "tests/support/win_driver.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qt = quillmor::testing;

namespace {

// The Windows directory with a trailing backslash; a failed call returns 0, giving an empty string
// with none added.
std::string WindowsDirectory() {
    char dir[MAX_PATH] = {};
    const UINT n = ::GetWindowsDirectoryA(dir, sizeof dir);
    std::string d(dir, n);
    if (!d.empty() && d.back() != '\\') d += '\\';
    return d;
}

TEST(Quillmor, WithoutTheLibraryTellsWhyAndEnds) {
    const std::string library = WindowsDirectory() + "msldbusr.dll";
    // The program must find no library here; the test stops at once otherwise rather than go down
    // another path.
    ASSERT_FALSE(qt::PathExists(library)) << library << " must not exist in the test prefix";
    const std::string ini = WindowsDirectory() + "quillmor.ini";
    // The history file's presence and bytes are kept so the end can show the run left both as they
    // were.
    const bool iniBefore = qt::PathExists(ini);
    const std::string iniContent = iniBefore ? qt::ReadFile(ini) : std::string();

    qt::Process app = qt::Process::Start(qt::WinePath(QUILLMOR_EXE));
    qt::WindowQuery box;
    box.className = "#32770";
    box.caption = "Quillmor";
    box.processId = app.Id();
    qt::WindowQuery confirm;
    confirm.caption = "Confirm";
    confirm.processId = app.Id();

    const std::vector<std::string> expected = {library + " does not exist.", "Terminating Application"};
    for (const std::string& text : expected) {
        // The boxes are awaited in turn; waiting below until the pressed box is gone keeps the
        // next wait from finding the same window.
        HWND w = qt::WaitForWindow(box);
        ASSERT_NE(w, nullptr) << "no box saying: " << text;
        EXPECT_EQ(qt::MessageText(w), text);
        EXPECT_EQ(qt::ButtonCaptions(w), std::vector<std::string>{"OK"});
        ASSERT_TRUE(qt::PressButton(w, "OK"));
        ASSERT_TRUE(qt::WaitUntil([&] { return !::IsWindow(w); }));
    }

    bool asked = false;
    EXPECT_TRUE(qt::WaitUntil([&] {
        // Once set, the flag stays set, so a Confirm window seen on any pass counts even if it has
        // gone by the time the program ends.
        asked = asked || !qt::FindWindows(confirm).empty();
        return !app.Running();
    })) << "the program did not end";
    EXPECT_FALSE(asked) << "\"Terminate this application?\" was asked";
    EXPECT_EQ(app.ExitCode(), 0u);
    EXPECT_EQ(qt::PathExists(ini), iniBefore);
    if (iniBefore) {
        EXPECT_EQ(qt::ReadFile(ini), iniContent);
    }
}

} // namespace

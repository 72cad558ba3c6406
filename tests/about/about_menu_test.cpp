// Help > About in the real main window, in a process of its own (the host of
// the main window with a stand-in lock-file library in its Windows
// directory), chosen from the menu with the keyboard as a user does.
#include "tests/support/win_driver.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace qt = quillmor::testing;

// Opens Help > About with Alt+H, A and waits for the box of that process.
HWND OpenAboutFromTheMenu(HWND mainWindow, DWORD processId) {
    if (!qt::BringToFront(mainWindow)) return nullptr;
    qt::TypeKeys({VK_MENU}, 'H');
    // The access key chooses once the drop-down (a window of the menu class) is open.
    qt::WindowQuery dropDown;
    dropDown.className = "#32768";
    dropDown.processId = processId;
    if (!qt::WaitForWindow(dropDown)) return nullptr;
    qt::TypeKeys({}, 'A');
    qt::WindowQuery about;
    about.caption = "About";
    about.processId = processId;
    return qt::WaitForWindow(about);
}

TEST(AboutFromTheMenu, EachChoiceOpensANewModalBoxThatEnterCloses) {
    const std::string windir = qt::NewFolder("windir");
    ASSERT_TRUE(qt::CopyDouble("getusers", windir));
    qt::Process app = qt::Process::Start(QUILLMOR_HOST_EXE, "--windir \"" + windir + "\"");
    const HWND mainWindow = app.WaitForMainWindow("Quillmor");
    ASSERT_NE(mainWindow, nullptr) << "the main window did not appear";

    std::vector<HWND> boxes;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "first choice" : "second choice");
        const HWND box = OpenAboutFromTheMenu(mainWindow, app.Id());
        ASSERT_NE(box, nullptr) << "Help > About showed no box";
        for (HWND earlier : boxes) EXPECT_FALSE(::IsWindow(earlier)) << "the earlier box lives on";
        EXPECT_NE(qt::FindChild(box, "", "quillmor-dev@example.org"), nullptr);
        EXPECT_FALSE(::IsWindowEnabled(mainWindow)) << "the main window takes input under the box";
        EXPECT_EQ(::GetWindow(box, GW_OWNER), mainWindow) << "the box belongs to the main window";
        ASSERT_TRUE(qt::WaitUntil([&] { return ::GetForegroundWindow() == box; }));
        qt::TypeKeys({}, VK_RETURN);
        EXPECT_TRUE(qt::WaitUntil([&] { return !::IsWindow(box); })) << "Enter left the box";
        EXPECT_TRUE(qt::WaitUntil([&] { return ::IsWindowEnabled(mainWindow) != FALSE; }));
        boxes.push_back(box);
    }
    EXPECT_NE(boxes[0], boxes[1]);

    // The program goes on as before: it closes with its own question.
    ::PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    qt::WindowQuery confirm;
    confirm.caption = "Confirm";
    confirm.processId = app.Id();
    const HWND question = qt::WaitForWindow(confirm);
    ASSERT_NE(question, nullptr) << "no closing question";
    EXPECT_EQ(::GetWindow(question, GW_OWNER), mainWindow);
    EXPECT_TRUE(qt::PressButton(question, "&Yes"));
    EXPECT_TRUE(app.WaitForExit());
}

} // namespace

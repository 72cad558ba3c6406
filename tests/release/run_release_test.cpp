// What a Windows user does after download: the zip unpacked, its
// msldbusr.dll copied into the Windows directory of a fresh machine, and
// quillmor.exe started from the unpacked folder. The user types the path of a
// database whose users are connected now (another process holds their user
// locks), presses each option button, reads the rows, and closes the program
// through "Confirm". Built in both Windows trees, it runs the zip of its own
// bitness: the 32-bit zip, the one that ships, under Wine's 32-bit loader.
#include "tests/support/main_window.h"
#include "tests/support/win_driver.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "resources/version.h"
#include "tests/msldbusr/support.h"

namespace qt = quillmor::testing;

namespace {

using Rows = std::vector<std::vector<std::string>>;

std::string Describe(const Rows& rows) {
    std::string all;
    for (const auto& r : rows)
        all += r[0] + " | " + r[1] + "\n";
    return all.empty() ? "(no rows)" : all;
}

TEST(Release, UnpackedProgramAnswersEveryOptionOnLiveLocksAndClosesThroughConfirm) {
    const char* unpacked = std::getenv("QUILLMOR_UNPACKED");
    ASSERT_NE(unpacked, nullptr);
    const std::string folder = qt::WinePath(unpacked) + "\\quillmor-" QUILLMOR_VERSION "-" QUILLMOR_PLATFORM;

    char windir[MAX_PATH] = {};
    ASSERT_GT(GetWindowsDirectoryA(windir, MAX_PATH), 0u);
    const std::string installed = std::string(windir) + "\\msldbusr.dll";
    ASSERT_TRUE(CopyFileA((folder + "\\msldbusr.dll").c_str(), installed.c_str(), FALSE))
        << "copy into " << installed;

    // A folder of the prefix's own C: drive, as a user's databases would lie.
    const std::string databases = std::string(windir).substr(0, 3) + "Databases";
    CreateDirectoryA(databases.c_str(), nullptr);
    const std::string database = databases + "\\orders.mdb";
    quillmor::test::FixtureProcess fixture("sample \"" + database + "\"");
    ASSERT_TRUE(fixture.started());
    std::string line;
    ASSERT_TRUE(fixture.next_line(line, 20000) && line == "ready") << line;

    qt::Process app = qt::Process::Start(folder + "\\quillmor.exe");
    qt::MainWindow w;
    w.window = app.WaitForMainWindow("Quillmor");
    ASSERT_NE(w.window, nullptr) << "no main window";
    ASSERT_TRUE(qt::WaitUntil([&] { return w.Find(); }))
        << "the main window lacks its path box, list, Refresh or option buttons";
    HWND main = w.window, edit = w.edit, list = w.list;
    const std::vector<HWND>& options = w.options;

    qt::BringToFront(main);
    for (char c : database)
        PostMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 1);
    ASSERT_TRUE(qt::WaitUntil([&] { return qt::WindowText(edit) == database; }));

    struct Case {
        const char* name;
        Rows rows;
    };
    const Case cases[] = {
        {"AllSinceCreated", {{"1", "ACCOUNTS-PC"}, {"2", "FRONTDESK"}, {"3", "WAREHOUSE-2"}}},
        {"CurrentlyLoggedIn", {{"1", "ACCOUNTS-PC"}, {"2", "WAREHOUSE-2"}}},
        {"CausingCorruption", {{"1", "FRONTDESK"}}},
        {"CountOnly", {{"2", " Users"}}},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].name);
        qt::ClickButton(options[i]);
        Rows seen;
        EXPECT_TRUE(qt::WaitUntil([&] { return (seen = qt::ListViewRows(list, 2)) == cases[i].rows; }))
            << Describe(seen);
    }

    PostMessageA(main, WM_CLOSE, 0, 0);
    qt::WindowQuery confirmQuery;
    confirmQuery.caption = "Confirm";
    confirmQuery.processId = app.Id();
    HWND confirm = qt::WaitForWindow(confirmQuery);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(qt::MessageText(confirm), "Terminate this application?");
    ASSERT_TRUE(qt::PressButton(confirm, "&Yes"));
    EXPECT_TRUE(app.WaitForExit()) << "the program did not end after Yes";
    EXPECT_EQ(app.ExitCode(), 0u);
}

} // namespace

// The result list read from outside the program, as a user's tools read it
// (LVM_GETITEMCOUNT and LVM_GETITEMTEXT through memory of the program's own
// process): the main window in mainform_host.exe, bound to the library double
// of tests/doubles, which answers what the test tells it. Faulty answers - a
// count far past the one-element array - keep the window answering.
#include "tests/support/main_window.h"
#include "tests/support/win_driver.h"

#include "query/answer.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace qt = quillmor::testing;

namespace {

using Rows = std::vector<std::vector<std::string>>;

const std::string kHost = qt::WinePath(QUILLMOR_HOST_EXE);

// The patience of a user's tool with a window that may have hung.
constexpr UINT kAnswerWithin = 2000;

bool Answers(HWND w) {
    DWORD_PTR ignored = 0;
    return ::SendMessageTimeoutA(w, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerWithin, &ignored) != 0;
}

int Count(HWND list) { return static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }

struct AnswerCase {
    const char* name;
    std::string answer; // the double's "<n>:<name>,..."
    int count;
    Rows first; // the first rows
    Rows last;  // the last rows, read after scrolling to the end
};

// The answer of a full lock file: 255 computers.
AnswerCase Full() {
    AnswerCase c{"AFullLockFile", "255:", 255, {}, {}};
    for (int i = 1; i <= 255; ++i) c.answer += (i > 1 ? "," : "") + ("COMPUTER-" + std::to_string(i));
    c.first = {{"1", "COMPUTER-1"}, {"2", "COMPUTER-2"}};
    c.last = {{"254", "COMPUTER-254"}, {"255", "COMPUTER-255"}};
    return c;
}

TEST(ResultListFromOutside, RowsReadAsAUsersToolReadsThemAndFaultyCountsKeepTheWindowAnswering) {
    const std::string tooMany(quillmor::query::kTooManyRowsText);
    const AnswerCase cases[] = {
        Full(),
        {"Names", "3:ACCOUNTS-PC,FRONTDESK,WAREHOUSE-2", 3,
         {{"1", "ACCOUNTS-PC"}, {"2", "FRONTDESK"}, {"3", "WAREHOUSE-2"}}, {{"3", "WAREHOUSE-2"}}},
        {"FaultyCountPastTheArray", "100000:ONLY-PC", 100000, {{"1", "ONLY-PC"}, {"2", ""}, {"3", ""}},
         {{"99999", ""}, {"100000", ""}}},
        {"FaultyCountPastTheList", "2147483647:ONLY-PC", 1, {{"2147483647", tooMany}}, {{"2147483647", tooMany}}},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = qt::NewFolder(c.name);
        ASSERT_TRUE(qt::CopyDouble("getusers", dir));
        const std::string database = dir + "\\orders.mdb";
        ASSERT_TRUE(qt::WriteFile(database, std::string(4096, '\0')));
        qt::Process app = qt::Process::Start(kHost, "--windir \"" + dir + "\"", {"QUILLMOR_DOUBLE_ANSWER=" + c.answer});
        qt::MainWindow w;
        w.window = app.WaitForMainWindow("Quillmor");
        ASSERT_NE(w.window, nullptr);
        ASSERT_TRUE(qt::WaitUntil([&] { return w.Find(); }));
        HWND main = w.window, edit = w.edit, list = w.list;
        const std::vector<HWND>& options = w.options;
        ::SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(database.c_str()));

        // The click itself, the query, and the list painted whole, each
        // within a user's patience.
        DWORD_PTR ignored = 0;
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_TRUE(::SendMessageTimeoutA(options[1], BM_CLICK, 0, 0, SMTO_NORMAL, kAnswerWithin, &ignored))
            << "the click did not return in time";
        ::RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        EXPECT_TRUE(Answers(main));
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        EXPECT_LT(ms.count(), 2000) << "click to rows shown";

        ASSERT_EQ(Count(list), c.count);
        EXPECT_EQ(qt::ListViewRows(list, 2, 0, static_cast<int>(c.first.size())), c.first);
        EXPECT_EQ(w.Snapshot().rfind("Snap Shot at ", 0), 0u);

        // The end of the list, scrolled to as the End key does.
        ASSERT_TRUE(::SendMessageTimeoutA(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(c.count - 1), FALSE,
                                          SMTO_NORMAL, kAnswerWithin, &ignored));
        ::RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        EXPECT_TRUE(Answers(main));
        const int last = static_cast<int>(c.last.size());
        EXPECT_EQ(qt::ListViewRows(list, 2, c.count - last, last), c.last);
        if (const char* shots = std::getenv("QUILLMOR_RESULT_LIST_SHOTS"); shots && *shots) {
            EXPECT_TRUE(qt::SaveScreenshotBmp(std::string(shots) + "\\" + c.name + ".bmp"));
        }
        EXPECT_TRUE(Answers(main));
    }
}

} // namespace

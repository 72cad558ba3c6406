// The result list as a virtual list over the answer: rows made as the list
// asks for them, a count far past the array's end costing no memory, one row
// of our own past what the list can show, and rows that stay readable when
// the array they came from is gone.
#include "tests/query_ui/query_fixture.h"

#include "gui/controls.h"
#include "query/answer.h"

#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace qt = quillmor::testing;

namespace {

using qt::Rows;

class VirtualList : public qt::QueryForm {
protected:
    void SetUp() override {
        qt::QueryForm::SetUp();
        if (HasFatalFailure()) return;
        form_->Show();
    }
    // Presses an option button; a box that it shows (an error report, say)
    // is answered and returned.
    std::vector<qt::SeenDialog> Query(std::int32_t n, gui::BitButton& button) {
        lib_.SetAnswer(n);
        form_->Edit1.SetText(database_);
        auto seen = Press(button, {{"Quillmor", "OK"}});
        ::UpdateWindow(form_->Handle());
        return seen;
    }
    HWND List() const { return form_->ListView1.Handle(); }
    int Count() const { return static_cast<int>(::SendMessageA(List(), LVM_GETITEMCOUNT, 0, 0)); }
    Rows RowsAt(int first, int count) const { return qt::ListViewRows(List(), 2, first, count); }
};

std::size_t CommittedBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return counters.PagefileUsage;
}

struct FaultyCase {
    const char* name;
    std::int32_t n;
    int count;
    Rows first; // the first rows, as many as given
    Rows last;  // the last rows
};

TEST_F(VirtualList, ACountPastTheArrayGivesEmptyRowsAndOnePastTheListsLimitOneRowOfItsOwn) {
    constexpr int kMax = gui::ListView::kMaxOwnerDataRows;
    const std::string tooMany(quillmor::query::kTooManyRowsText);
    const FaultyCase cases[] = {
        {"PastTheArray", 100000, 100000, {{"1", "ONLY-PC"}, {"2", ""}, {"3", ""}}, {{"99999", ""}, {"100000", ""}}},
        {"AtTheLimit", kMax, kMax, {{"1", "ONLY-PC"}, {"2", ""}}, {{std::to_string(kMax), ""}}},
        {"OnePastTheLimit", kMax + 1, 1, {{std::to_string(kMax + 1), tooMany}}, {}},
        {"TheLargestCount", INT32_MAX, 1, {{"2147483647", tooMany}}, {}},
    };
    // The first answer with a scroll bar pays once for what Wine's list and
    // scroll bar keep from then on; the cases below measure the rows alone.
    lib_.SetNames({"ONLY-PC"});
    Query(300, form_->but1);
    for (const FaultyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A one-element array: the library keeps its answer's size to itself.
        lib_.SetNames({"ONLY-PC"});
        lib_.SetArrayFate(kFateResize);
        const std::size_t before = CommittedBytes();
        const auto seen = Query(c.n, form_->but1);
        const std::size_t after = CommittedBytes();

        EXPECT_TRUE(seen.empty()) << "a box: " << (seen.empty() ? "" : seen[0].text);
        ASSERT_EQ(Count(), c.count);
        EXPECT_EQ(RowsAt(0, static_cast<int>(c.first.size())), c.first);
        if (!c.last.empty()) {
            EXPECT_EQ(RowsAt(c.count - static_cast<int>(c.last.size()), static_cast<int>(c.last.size())), c.last);
        }
        // A row per entry held in the list would take megabytes here.
        EXPECT_LT(after, before + 2 * 1024 * 1024) << before << " -> " << after;
        // The answer is no error code: the label and the history take it.
        EXPECT_EQ(form_->Label1.Text().rfind("Snap Shot at ", 0), 0u) << form_->Label1.Text();
        ASSERT_TRUE(form_->History && !form_->History->empty());
        EXPECT_EQ(form_->History->entries().front(), database_);
        EXPECT_EQ(form_->UserName.get(), nullptr);
    }
}

TEST_F(VirtualList, ALongListScrollsToItsEndAndBack) {
    lib_.SetNames({"ONLY-PC"});
    Query(100000, form_->but2);
    ASSERT_EQ(Count(), 100000);
    ASSERT_TRUE(::SendMessageA(List(), LVM_ENSUREVISIBLE, 99999, FALSE));
    ::UpdateWindow(form_->Handle());
    const int top = static_cast<int>(::SendMessageA(List(), LVM_GETTOPINDEX, 0, 0));
    const int page = static_cast<int>(::SendMessageA(List(), LVM_GETCOUNTPERPAGE, 0, 0));
    EXPECT_GT(page, 0);
    EXPECT_EQ(top + page, 100000) << "the last row at the bottom";
    RECT r{};
    r.left = LVIR_BOUNDS;
    ASSERT_TRUE(::SendMessageA(List(), LVM_GETITEMRECT, 99999, reinterpret_cast<LPARAM>(&r)));
    RECT client{};
    ::GetClientRect(List(), &client);
    EXPECT_GT(r.top, 0);
    EXPECT_LE(r.bottom, client.bottom);

    // A new answer starts at the top again.
    lib_.SetNames({"A", "B"});
    Query(2, form_->but2);
    EXPECT_EQ(::SendMessageA(List(), LVM_GETTOPINDEX, 0, 0), 0);
    EXPECT_EQ(RowsAt(0, 5), (Rows{{"1", "A"}, {"2", "B"}}));
}

TEST_F(VirtualList, TheRowsStayWhenTheArrayTheyCameFromIsGone) {
    lib_.SetNames({"ACCOUNTS-PC", "FRONTDESK"});
    Query(2, form_->but1);
    ASSERT_EQ(RowsAt(0, 5), (Rows{{"1", "ACCOUNTS-PC"}, {"2", "FRONTDESK"}}));
    // As at shutdown, while the window still stands and may paint.
    form_->DestroySafeArray();
    ASSERT_EQ(form_->UserArray.get(), nullptr);
    ::InvalidateRect(List(), nullptr, TRUE);
    ::UpdateWindow(List());
    EXPECT_EQ(RowsAt(0, 5), (Rows{{"1", "ACCOUNTS-PC"}, {"2", "FRONTDESK"}}));
}

TEST_F(VirtualList, RowsAddedOneByOneFollowTheAnswer) {
    lib_.SetNames({"A"});
    Query(1, form_->but1);
    form_->Additems("Users", "1");
    EXPECT_EQ(RowsAt(0, 5), (Rows{{"1", "A"}, {"Users", "1"}}));
    // A cleared list starts again from nothing.
    ::SendMessageA(form_->Edit1.Handle(), WM_CHAR, 'x', 1);
    EXPECT_EQ(Count(), 0);
    form_->Additems("9", "NINE");
    EXPECT_EQ(RowsAt(0, 5), (Rows{{"9", "NINE"}}));
}

// However an answer's scroll bar comes or goes, the list is drawn whole at
// once: what it shows after the answer is what it shows when drawn anew,
// frame, header and scroll bar included.
TEST_F(VirtualList, EachAnswerIsDrawnWholeWhetherItsScrollBarComesOrGoes) {
    std::vector<std::string> names;
    for (int i = 1; i <= 255; ++i) names.push_back("COMPUTER-" + std::to_string(i));
    lib_.SetNames(names);
    struct Step {
        const char* name;
        bool typed; // a letter typed into the path box, else an answer of n
        std::int32_t n;
        bool scrollBar;
    };
    const Step steps[] = {
        {"one row", false, 1, false},
        {"a scroll bar comes", false, 255, true},
        {"it stays", false, 40, true},
        {"it goes", false, 3, false},
        {"it comes again", false, 255, true},
        {"typing clears the list", true, 0, false},
        {"an error row after none", false, -14, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.typed) {
            ::SendMessageA(form_->Edit1.Handle(), WM_CHAR, 'x', 1);
            ::UpdateWindow(form_->Handle());
            EXPECT_EQ(Count(), 0);
        } else {
            Query(step.n, form_->but1);
        }
        EXPECT_TRUE(::IsWindowVisible(List()));
        EXPECT_EQ((::GetWindowLongA(List(), GWL_STYLE) & WS_VSCROLL) != 0, step.scrollBar);
        const std::vector<std::uint32_t> shown = qt::WindowPixels(List());
        ::RedrawWindow(List(), nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        const std::vector<std::uint32_t> anew = qt::WindowPixels(List());
        ASSERT_FALSE(shown.empty());
        ASSERT_EQ(shown.size(), anew.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < shown.size(); ++i) differing += shown[i] != anew[i];
        EXPECT_EQ(differing, 0u) << "pixels that the answer left unpainted or stale";
    }
}

TEST_F(VirtualList, TypingARowsNumberInTheListSelectsIt) {
    lib_.SetNames({"A", "B", "C", "D"});
    Query(4, form_->but1);
    form_->ListView1.SetFocus();
    ::SendMessageA(List(), WM_CHAR, '3', 1);
    EXPECT_EQ(::SendMessageA(List(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
}

} // namespace

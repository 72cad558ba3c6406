// The controls' own behaviour: the edit box's change event, the list view's
// rows, hints, the screen cursor table and the image list's copies.
#include "tests/gui/sample_form.h"
#include "tests/support/win_driver.h"

#include "gui/cursors.h"
#include "gui/graphics.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace qt = quillmor::testing;

using guitest::SampleForm;

// --- Edit: onChange fires once per real change, never for the same text ---

struct EditStep {
    const char* name;
    // SetText goes through the control's own setter; Type and Select post a WM_CHAR as a keystroke
    // would.
    enum { SetText, Type, Select } how;
    std::string text;
    int changes; // onChange calls expected from this step
    std::string after;
};

// The steps run in order on one edit box, each from the text the last one left, e.g. the Type step
// adds x to "C:\DB\one.mdb". The same text gives no change, but a change of letter case counts as
// one.
const EditStep kEditSteps[] = {
    {"a new text", EditStep::SetText, "C:\\db\\one.mdb", 1, "C:\\db\\one.mdb"},
    {"the same text again", EditStep::SetText, "C:\\db\\one.mdb", 0, "C:\\db\\one.mdb"},
    {"differs only in letter case", EditStep::SetText, "C:\\DB\\one.mdb", 1, "C:\\DB\\one.mdb"},
    {"one character typed", EditStep::Type, "x", 1, "C:\\DB\\one.mdbx"},
    {"selection and the same character typed over it", EditStep::Select, "x", 0, "C:\\DB\\one.mdbx"},
    {"emptied", EditStep::SetText, "", 1, ""},
    {"emptied again", EditStep::SetText, "", 0, ""},
};

TEST(Edit, ChangeFiresOncePerRealChange) {
    SampleForm form;
    int changes = 0;
    form.edit->onChange = [&] { ++changes; };
    form.Show();
    form.edit->SetFocus();
    for (const EditStep& s : kEditSteps) {
        SCOPED_TRACE(s.name);
        // Reset at each step, so the count is that step's alone.
        changes = 0;
        switch (s.how) {
        case EditStep::SetText:
            form.edit->SetText(s.text);
            break;
        case EditStep::Type:
            ::SendMessageA(form.edit->Handle(), EM_SETSEL, static_cast<WPARAM>(-2), -1); // caret at the end
            ::PostMessageA(form.edit->Handle(), WM_CHAR, static_cast<WPARAM>(s.text[0]), 1);
            break;
        case EditStep::Select: {
            // Selects the last character, n-1 to n; typing the same x over it leaves the text as
            // it was, so no change may fire.
            int n = ::GetWindowTextLengthA(form.edit->Handle());
            ::SendMessageA(form.edit->Handle(), EM_SETSEL, static_cast<WPARAM>(n - 1), n);
            ::PostMessageA(form.edit->Handle(), WM_CHAR, static_cast<WPARAM>(s.text[0]), 1);
            break;
        }
        }
        // The wait's result is not checked here; the EXPECTs below report a text that never came.
        qt::PumpUntil([&] { return form.edit->Text() == s.after; });
        qt::PumpQuietSpan(); // lets a late notification arrive
        EXPECT_EQ(form.edit->Text(), s.after);
        EXPECT_EQ(changes, s.changes);
    }
}

// --- ListView ------------------------------------------------------------

TEST(ListView, RowsAreReadableByAnyoneAndKeepTheirOrder) {
    SampleForm form;
    const char* rows[3][2] = {{"1", "ALPHA"}, {"2", "BRAVO"}, {"Users", "2"}};
    // The callback is asked for each (row, column); row 2 puts "Users" in the first column and "2"
    // in the second.
    ASSERT_TRUE(form.list->SetRows(3, [&rows](int row, int column) { return std::string(rows[row][column]); }));
    ASSERT_EQ(form.list->Count(), 3);
    // Read as a screen reader would: LVM_GETITEMTEXT on the window itself.
    const char* expected[3][2] = {{"1", "ALPHA"}, {"2", "BRAVO"}, {"Users", "2"}};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 2; ++col) {
            char buf[64] = {};
            LVITEMA it{};
            it.iSubItem = col;
            it.pszText = buf;
            it.cchTextMax = sizeof buf;
            ::SendMessageA(form.list->Handle(), LVM_GETITEMTEXTA, static_cast<WPARAM>(row),
                           reinterpret_cast<LPARAM>(&it));
            EXPECT_STREQ(buf, expected[row][col]) << "row " << row << " column " << col;
        }
    form.list->Clear();
    EXPECT_EQ(form.list->Count(), 0);
}

TEST(ListView, ReportStyleWithHeadersThatDoNotReact) {
    SampleForm form;
    LONG style = ::GetWindowLongA(form.list->Handle(), GWL_STYLE);
    // LVS_TYPEMASK isolates the view bits, which must name the report view.
    EXPECT_EQ(style & LVS_TYPEMASK, LVS_REPORT);
    EXPECT_TRUE(style & LVS_SINGLESEL);
    EXPECT_TRUE(style & LVS_NOSORTHEADER);
    EXPECT_FALSE(style & LVS_SHOWSELALWAYS) << "the selection hides without focus";
    EXPECT_FALSE(style & LVS_EDITLABELS);
    EXPECT_FALSE(style & WS_TABSTOP);
    char name[32] = {};
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = name;
    col.cchTextMax = sizeof name;
    // Column 1 is the second column; its header and width are checked.
    ASSERT_TRUE(::SendMessageA(form.list->Handle(), LVM_GETCOLUMNA, 1, reinterpret_cast<LPARAM>(&col)));
    EXPECT_STREQ(name, "Computer Name");
    EXPECT_EQ(col.cx, 250);
}

// An owner-data list, beside the sample form's own list: it holds only a count
// and asks its text source for the rows that anyone reads or it shows.
struct VirtualListForm {
    // Declared before list, so the form exists before the list is put on its panel2 and is
    // destroyed after it.
    SampleForm form;
    std::unique_ptr<gui::ListView> list;
    VirtualListForm() {
        gui::ListView::Args a;
        a.bounds = {1, 18, 336, 120};
        a.columns = {{"#", 50}, {"Computer Name", 250}};
        // ownerData gives a list that stores only a count and reads each row through its text
        // source.
        a.ownerData = true;
        list = std::make_unique<gui::ListView>(form.panel2.get(), a);
    }
    std::string Read(int row, int column, int size = 64) const {
        // The buffer is filled beforehand, and the result is cut to the character count
        // LVM_GETITEMTEXTA returns, not read up to a zero.
        std::vector<char> buf(static_cast<std::size_t>(size), '\x7f');
        LVITEMA it{};
        it.iSubItem = column;
        it.pszText = buf.data();
        it.cchTextMax = size;
        const auto n = ::SendMessageA(list->Handle(), LVM_GETITEMTEXTA, static_cast<WPARAM>(row),
                                      reinterpret_cast<LPARAM>(&it));
        return std::string(buf.data(), static_cast<std::size_t>(n));
    }
};

TEST(ListView, AnOwnerDataListAsksForTheRowsThatAreRead) {
    VirtualListForm v;
    EXPECT_TRUE(::GetWindowLongA(v.list->Handle(), GWL_STYLE) & LVS_OWNERDATA);
    std::vector<std::pair<int, int>> asked;
    // Captured by value in the text source, so its use count shows whether the list still holds
    // that source.
    auto owner = std::make_shared<int>(0); // stands for the rows the source keeps alive
    ASSERT_TRUE(v.list->SetRows(100000, [&asked, owner](int row, int column) {
        asked.emplace_back(row, column);
        return (column == 0 ? "R" : "TEXT-") + std::to_string(row);
    }));
    EXPECT_EQ(v.list->Count(), 100000);
    // Cleared after SetRows, so only the reads below are counted.
    asked.clear();
    EXPECT_EQ(v.Read(99999, 1), "TEXT-99999");
    EXPECT_EQ(v.Read(0, 0), "R0");
    // Exactly the two cells read, in order: the list asked for nothing else.
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{99999, 1}, {0, 0}}));
    // Cut to the reader's buffer, zero-terminated.
    EXPECT_EQ(v.Read(12345, 1, 6), "TEXT-");
    // Row 100000 is one past the last index, 99999, and yields no text.
    EXPECT_EQ(v.Read(100000, 0), "") << "past the last row";

    v.list->Clear();
    EXPECT_EQ(v.list->Count(), 0);
    // Only the test's own owner is left once Clear has dropped the source.
    EXPECT_EQ(owner.use_count(), 1) << "a cleared list lets its text source go";
}

TEST(ListView, AnOwnerDataListTakesCountsUpToItsLimitOnly) {
    VirtualListForm v;
    auto text = [](int, int) { return std::string("X"); };
    struct Case {
        int count;
        bool taken;
    };
    // Zero and the limit itself are taken; one above the limit, INT_MAX and -1 are refused.
    const Case cases[] = {{0, true},
                          {1, true},
                          {gui::ListView::kMaxOwnerDataRows, true},
                          {gui::ListView::kMaxOwnerDataRows + 1, false},
                          {INT_MAX, false},
                          {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Three rows first, so a refused count is seen to empty the list rather than leave the
        // three rows.
        ASSERT_TRUE(v.list->SetRows(3, text));
        EXPECT_EQ(v.list->SetRows(c.count, text), c.taken);
        EXPECT_EQ(v.list->Count(), c.taken ? c.count : 0) << "a count refused leaves the list empty";
    }
    // A list that is no owner-data list takes none.
    gui::ListView::Args a;
    a.bounds = {1, 18, 336, 120};
    a.columns = {{"#", 50}};
    gui::ListView plain(v.form.panel2.get(), a);
    // A list built without ownerData refuses SetRows, even for one row.
    EXPECT_FALSE(plain.SetRows(1, text));
    EXPECT_EQ(plain.Count(), 0);
}

TEST(ListView, AHiddenListStaysHiddenWhileItsRowsChange) {
    VirtualListForm v;
    auto text = [](int, int) { return std::string("X"); };
    auto visible = [&v] { return (::GetWindowLongA(v.list->Handle(), GWL_STYLE) & WS_VISIBLE) != 0; };
    // Hidden before the rows change; the checks below show that neither SetRows nor Clear shows it
    // again.
    v.list->SetVisible(false);
    ASSERT_TRUE(v.list->SetRows(300, text));
    EXPECT_FALSE(visible()) << "rows set";
    v.list->Clear();
    EXPECT_FALSE(visible()) << "rows cleared";
    // Once visible again, the same changes leave it visible.
    v.list->SetVisible(true);
    ASSERT_TRUE(v.list->SetRows(300, text));
    v.list->Clear();
    EXPECT_TRUE(visible());
}

// --- A window and its object part the same way, whoever goes first ---------
//
// A hint's tooltip subclasses the control's window on top of this layer's
// own subclass; parting must work beneath it too.

TEST(Subclass, WindowAndObjectPartWhicheverGoesFirst) {
    // The whole test runs twice, the second time with a tooltip's subclass above the layer's own.
    for (const bool hint : {false, true}) {
        SCOPED_TRACE(hint ? "with a hint's tooltip on top" : "alone");
        SampleForm form;
        if (hint) form.refresh->SetHint("Refresh");

        // The window goes first: the object forgets it and takes no more messages.
        const HWND refresh = form.refresh->Handle();
        int clicks = 0;
        form.refresh->onClick = [&] { ++clicks; };
        // The object and its handle are linked before destruction, so the checks below test the
        // unlinking.
        ASSERT_EQ(gui::Control::FromHandle(refresh), form.refresh.get());
        ::DestroyWindow(refresh);
        // Destroying the window from outside clears the object's handle and the lookup by that
        // handle.
        EXPECT_EQ(form.refresh->Handle(), nullptr);
        EXPECT_EQ(gui::Control::FromHandle(refresh), nullptr);
        form.refresh.reset();
        // No click reached the handler while the window went away or the object was reset.
        EXPECT_EQ(clicks, 0);

        // The object goes first: its window goes with it, and the last
        // messages of that window reach no object.
        const HWND select = form.select->Handle();
        // The hint is set after the handle is taken; the window stays the same.
        if (hint) form.select->SetHint("Select Database");
        form.select.reset();
        EXPECT_FALSE(::IsWindow(select));
        EXPECT_EQ(gui::Control::FromHandle(select), nullptr);
        // Pumps the pending messages; any late message of the destroyed select window must find no
        // object.
        EXPECT_TRUE(qt::PumpUntil([] { return true; }));
    }
}

// A procedure put on a window after this layer's (as a tooltip puts its own)
// stays in the window's chain to the end, whichever part goes first: it sees
// the window's last message.
LRESULT CALLBACK CountLastMessages(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR count) {
    // The counter's address comes in the reference data given to SetWindowSubclass; WM_NCDESTROY
    // is a window's last message, so the count reaches exactly 1.
    if (msg == WM_NCDESTROY) ++*reinterpret_cast<int*>(count);
    return ::DefSubclassProc(w, msg, wp, lp);
}

TEST(Subclass, AProcedurePutOnTopSeesTheWindowsLastMessage) {
    SampleForm form;
    int refreshLast = 0, selectLast = 0;
    const HWND refresh = form.refresh->Handle(), select = form.select->Handle();
    // Subclass id 1, with the counter's address as reference data, put on after the controls' own
    // subclass.
    ASSERT_TRUE(::SetWindowSubclass(refresh, &CountLastMessages, 1, reinterpret_cast<DWORD_PTR>(&refreshLast)));
    ASSERT_TRUE(::SetWindowSubclass(select, &CountLastMessages, 1, reinterpret_cast<DWORD_PTR>(&selectLast)));
    ::DestroyWindow(refresh);
    // Exactly one WM_NCDESTROY reached the procedure on top.
    EXPECT_EQ(refreshLast, 1) << "the window went first";
    // Resetting the object destroys its window, and the procedure on top must still see that
    // window's last message.
    form.select.reset();
    EXPECT_FALSE(::IsWindow(select));
    EXPECT_EQ(selectLast, 1) << "the object went first";
}

// --- Hints: a tool only for the controls that name one ---------------------

TEST(Hints, OnlyControlsWithAHintHaveATool) {
    SampleForm form;
    form.select->SetHint("Select Database");
    form.refresh->SetHint("Refresh");
    form.closeButton->SetHint("Close");
    HWND tip = form.Tooltip();
    ASSERT_NE(tip, nullptr);
    // Three controls were given hints, so three tools; the form's other controls add none.
    EXPECT_EQ(::SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 3);
    struct Row {
        gui::Control* control;
        const char* hint;
    } rows[] = {{form.select.get(), "Select Database"}, {form.refresh.get(), "Refresh"},
                {form.closeButton.get(), "Close"}};
    for (const Row& r : rows) {
        char text[80] = {};
        TTTOOLINFOA ti{};
        // The structure size of version 2 of the tooltip interface.
        ti.cbSize = TTTOOLINFOA_V2_SIZE;
        ti.hwnd = form.Handle();
        // A tool is looked up by the form's window together with the control's handle as its id.
        ti.uId = reinterpret_cast<UINT_PTR>(r.control->Handle());
        ti.lpszText = text;
        ::SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&ti));
        EXPECT_STREQ(text, r.hint);
    }
    form.refresh->SetHint("");
    EXPECT_EQ(::SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 2) << "an empty hint removes the tool";
}

// --- The screen's cursor table --------------------------------------------

TEST(ScreenCursors, EntriesReplaceAndNullLeavesNone) {
    // One table for the whole process; an entry set here outlives the test unless removed.
    auto& table = gui::ScreenCursors::Get();
    HCURSOR hand = ::LoadCursorA(nullptr, IDC_HAND), cross = ::LoadCursorA(nullptr, IDC_CROSS);
    table.Set(8888, hand);
    EXPECT_EQ(table.Find(8888), hand);
    table.Set(8888, cross);
    EXPECT_EQ(table.Find(8888), cross) << "a new entry replaces the old one";
    table.Set(8888, nullptr);
    EXPECT_EQ(table.Find(8888), nullptr) << "a null handle leaves no entry";
    // A number never set has no entry.
    EXPECT_EQ(table.Find(4242), nullptr);
}

TEST(ScreenCursors, PointerTakesTheControlsCursorElseTheArrow) {
    SampleForm form;
    form.Show();
    HCURSOR hand = ::LoadCursorA(nullptr, IDC_HAND), arrow = ::LoadCursorA(nullptr, IDC_ARROW);
    struct Case {
        const char* name;
        int number;
        bool registered;
        HCURSOR expected;
    } cases[] = {
        {"registered number", 8888, true, hand},
        {"number without an entry", 8889, false, arrow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the unregistered case the null handle removes any earlier entry for that number.
        gui::ScreenCursors::Get().Set(c.number, c.registered ? hand : nullptr);
        form.label->SetCursor(c.number);
        ::SetCursor(nullptr);
        ::SendMessageA(form.label->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(form.label->Handle()),
                       MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        // The cursor was cleared first, so the one now set is what the label's WM_SETCURSOR
        // handling chose: the hand for 8888, the arrow for 8889.
        EXPECT_EQ(::GetCursor(), c.expected);
    }
    // Removes the entry, so the shared table keeps nothing from this test.
    gui::ScreenCursors::Get().Set(8888, nullptr);
}

// --- ImageList: copies hold exactly the image, background included --------

TEST(ImageList, CopyHoldsEveryPixelOfTheImage) {
    // 16x16 images in 16-bit colour.
    gui::ImageList list(16, 16, ILC_COLOR16);
    const COLORREF olive = RGB(123, 123, 0), yellow = RGB(255, 255, 0);
    // Two olive images, each with an 8x8 square from 4 to 11: black in the first, yellow in the
    // second.
    for (COLORREF body : {RGB(0, 0, 0), yellow}) {
        gui::Bitmap b;
        b.SetSize(16, 16, olive);
        {
            gui::UniqueMemoryDC dc(::CreateCompatibleDC(nullptr));
            gui::SelectGuard sel(dc.get(), b.Handle());
            gui::UniqueBrush brush(::CreateSolidBrush(body));
            RECT r{4, 4, 12, 12};
            ::FillRect(dc.get(), &r, brush.get());
        }
        list.Add(b);
    }
    ASSERT_EQ(list.Count(), 2);
    gui::Bitmap copy;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        // The same copy bitmap serves both images; GetBitmap must give it the 16x16 size each
        // time.
        list.GetBitmap(i, copy);
        ASSERT_EQ(copy.Width(), 16);
        ASSERT_EQ(copy.Height(), 16);
        // 16-bit colour: the levels are 5 bits; compare loosely per channel.
        auto close = [](COLORREF a, COLORREF b) {
            // Under 9 per channel: 5-bit levels lie about 8.2 apart (255 / 31), so 123 may come
            // back as 115 (14 of 31 steps), 8 away.
            return std::abs(GetRValue(a) - GetRValue(b)) < 9 && std::abs(GetGValue(a) - GetGValue(b)) < 9 &&
                   std::abs(GetBValue(a) - GetBValue(b)) < 9;
        };
        EXPECT_TRUE(close(copy.Pixel(0, 15), olive)) << "the background is copied, not left transparent";
        // (8, 8) lies in the square: black for image 0, yellow for image 1.
        EXPECT_TRUE(close(copy.Pixel(8, 8), i == 0 ? RGB(0, 0, 0) : yellow));
    }
}

} // namespace

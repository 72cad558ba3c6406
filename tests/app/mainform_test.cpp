// The main window in the test's own process, with a Windows directory of the
// test's own: the result array right after start-up, the two file paths, the
// menu, the layout and how it follows the window, the hints, the keyboard
// order, and what a close request that arrives while shutdown releases the
// library does.
#include "app/ldb.h"
#include "gui/application.h"
#include "gui/handles.h"
#include "tests/support/mainform_support.h"
#include "tests/support/win_driver.h"

#include <windows.h>
#include <commctrl.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qt = quillmor::testing;

namespace {

// A main window bound to the test double, with no message box on the way.
class BoundWindow : public ::testing::Test {
protected:
    // SetUp runs before every test: a new folder with the library double copied in, and a window
    // built from that folder as its Windows directory.
    void SetUp() override {
        qt::InitializeApplicationOnce();
        dir_ = qt::NewFolder("bound");
        ASSERT_TRUE(qt::CopyDouble("getusers", dir_));
        // The driver must exist before the constructor runs, because any box would appear during
        // construction. It has no expected boxes and "OK" as its default, so a box is dismissed
        // and then reported as a failure.
        qt::DialogDriver boxes({}, "OK");
        form_ = std::make_unique<Tmainform>(qt::WindowsDirectoryOptions(dir_));
        for (const auto& box : boxes.Finish()) ADD_FAILURE() << "box at start-up: " << box.text;
    }
    // The window is destroyed first, then the application's main form is cleared, so the next test
    // starts with no form recorded.
    void TearDown() override {
        form_.reset();
        gui::Application::Get().SetMainForm(nullptr);
    }
    std::string dir_;
    std::unique_ptr<Tmainform> form_;
};

// The array must have one dimension with both bounds 1, holding BSTRs. The bound record agrees:
// lLbound 1 with cElements 1 gives an upper bound of 1 + 1 - 1 = 1.
TEST_F(BoundWindow, ArrayHasOneStringElementAtIndexOne) {
    SAFEARRAY* a = form_->UserArray.get();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(::SafeArrayGetDim(a), 1u);
    LONG lower = 0, upper = 0;
    ASSERT_EQ(::SafeArrayGetLBound(a, 1, &lower), S_OK);
    ASSERT_EQ(::SafeArrayGetUBound(a, 1, &upper), S_OK);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 1);
    VARTYPE vt = VT_EMPTY;
    ASSERT_EQ(::SafeArrayGetVartype(a, &vt), S_OK);
    EXPECT_EQ(vt, VT_BSTR);
    EXPECT_EQ(form_->ArrayBound.cElements, 1u);
    EXPECT_EQ(form_->ArrayBound.lLbound, 1);
}

// The library must be the copy in the test's folder. Its module handle, and the GetUsers pointer
// resolved by name, must come from that same loaded module.
TEST_F(BoundWindow, BindsTheLibraryOfItsWindowsDirectory) {
    EXPECT_EQ(form_->DLLFile, dir_ + "\\msldbusr.dll");
    EXPECT_EQ(form_->IniFile, dir_ + "\\quillmor.ini");
    EXPECT_EQ(form_->GetUsersName, "LDBUser_GetUsers");
    EXPECT_EQ(form_->DLLHandle.get(), ::GetModuleHandleA(form_->DLLFile.c_str()));
    ASSERT_NE(GetUsers, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(GetUsers),
              reinterpret_cast<void*>(::GetProcAddress(form_->DLLHandle.get(), "LDBUser_GetUsers")));
    ASSERT_NE(form_->DLLPathZ, nullptr);
    EXPECT_STREQ(form_->DLLPathZ.get(), form_->DLLFile.c_str());
    // WinDirLen must equal the length of the folder exactly as the directory source gave it,
    // without the backslash later added to WinDir.
    EXPECT_EQ(form_->WinDirLen, dir_.size());
    // Right after start-up no option button is chosen and the application is not ending.
    EXPECT_EQ(form_->Option, 0);
    EXPECT_FALSE(gui::Application::Get().Terminated());
}

TEST_F(BoundWindow, IsShownWithThePathBoxFocused) {
    EXPECT_TRUE(::IsWindowVisible(form_->Handle()));
    EXPECT_EQ(qt::WindowText(form_->Handle()), "Quillmor");
    // The focus check is repeated while messages are pumped, because focus settles only after the
    // window's messages run. On failure it names the focused control's class and text.
    ASSERT_TRUE(qt::PumpUntil([&] { return ::GetFocus() == form_->Edit1.Handle(); }))
        << "focus is on " << qt::ClassName(::GetFocus()) << " \"" << qt::WindowText(::GetFocus()) << "\"";
}

// Any menu text longer than 127 characters comes back cut off by the fixed buffer.
std::string MenuText(HMENU menu, UINT index) {
    char text[128] = {};
    ::GetMenuStringA(menu, index, text, sizeof text, MF_BYPOSITION);
    return text;
}

// The File menu has only its two fixed items at start-up, so no history block is present.
// BaseMenuIndex 1 is the position of E&xit, the last fixed item, and the Alt+X accelerator matches
// the "\tAlt+X" shown in its text.
TEST_F(BoundWindow, MenuHasItsFixedItemsAndAltXOnExit) {
    HMENU bar = ::GetMenu(form_->Handle());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(::GetMenuItemCount(bar), 2);
    EXPECT_EQ(MenuText(bar, 0), "&File");
    EXPECT_EQ(MenuText(bar, 1), "&Help");
    HMENU file = ::GetSubMenu(bar, 0);
    ASSERT_EQ(::GetMenuItemCount(file), 2);
    EXPECT_EQ(MenuText(file, 0), "&Select Database");
    EXPECT_EQ(MenuText(file, 1), "E&xit\tAlt+X");
    EXPECT_EQ(MenuText(::GetSubMenu(bar, 1), 0), "&About");
    EXPECT_EQ(form_->BaseMenuIndex, 1);
    EXPECT_EQ(form_->Close1->ShortcutKey(), 'X');
    EXPECT_EQ(form_->Close1->ShortcutModifiers(), FALT);
}

// The rectangle is in screen coordinates and includes the frame and caption.
RECT ScreenRect(HWND w) {
    RECT r{};
    ::GetWindowRect(w, &r);
    return r;
}

// Only the top-left corner is mapped into the parent's client coordinates; width and height come
// straight from the screen rectangle, since moving does not change them.
gui::Bounds BoundsIn(HWND parent, HWND w) {
    RECT r = ScreenRect(w);
    POINT tl{r.left, r.top};
    ::ScreenToClient(parent, &tl);
    return {tl.x, tl.y, r.right - r.left, r.bottom - r.top};
}

// The result is "left,top WxH". A control sized to its text shows "?" for its width, so a
// different system font cannot fail the comparison.
std::string Show(const gui::Bounds& b, bool sizedToText = false) {
    return std::to_string(b.left) + "," + std::to_string(b.top) + " " +
           (sizedToText ? std::string("?") : std::to_string(b.width)) + "x" + std::to_string(b.height);
}

// Names are looked up in a fixed table, and at() throws for an unknown name, so a misspelt row in
// kLayout fails instead of being skipped.
gui::Control& Get(Tmainform& f, const char* name) {
    static const std::map<std::string, gui::Control& (*)(Tmainform&)> kControls = {
        {"Panel1", [](Tmainform& m) -> gui::Control& { return m.Panel1; }},
        {"GroupBox1", [](Tmainform& m) -> gui::Control& { return m.GroupBox1; }},
        {"Edit1", [](Tmainform& m) -> gui::Control& { return m.Edit1; }},
        {"selbtn", [](Tmainform& m) -> gui::Control& { return m.selbtn; }},
        {"Panel4", [](Tmainform& m) -> gui::Control& { return m.Panel4; }},
        {"but1", [](Tmainform& m) -> gui::Control& { return m.but1; }},
        {"but2", [](Tmainform& m) -> gui::Control& { return m.but2; }},
        {"but3", [](Tmainform& m) -> gui::Control& { return m.but3; }},
        {"but4", [](Tmainform& m) -> gui::Control& { return m.but4; }},
        {"Label2", [](Tmainform& m) -> gui::Control& { return m.Label2; }},
        {"Label5", [](Tmainform& m) -> gui::Control& { return m.Label5; }},
        {"BitBtn1", [](Tmainform& m) -> gui::Control& { return m.BitBtn1; }},
        {"BitBtn2", [](Tmainform& m) -> gui::Control& { return m.BitBtn2; }},
        {"StatusBar1", [](Tmainform& m) -> gui::Control& { return m.StatusBar1; }},
        {"Panel2", [](Tmainform& m) -> gui::Control& { return m.Panel2; }},
        {"Panel3", [](Tmainform& m) -> gui::Control& { return m.Panel3; }},
        {"Label1", [](Tmainform& m) -> gui::Control& { return m.Label1; }},
        {"ListView1", [](Tmainform& m) -> gui::Control& { return m.ListView1; }},
    };
    return kControls.at(name)(f);
}

struct Row {
    const char* name;
    gui::Bounds designed;
    gui::Bounds grown;
    // Sized to its text: the width depends on the font the system has.
    bool sizedToText = false;
};

// Coordinates are relative to each control's own parent. After growing by 100 by 60, stretching
// controls gain width (Panel1 338 to 438, Edit1 280 to 380) and selbtn moves right (294 to 394).
// StatusBar1 moves down (308 to 368), and Panel2 and ListView1 gain 60 in height (139 to 199, 120
// to 180).
const Row kLayout[] = {
    {"Panel1", {0, 0, 338, 169}, {0, 0, 438, 169}},
    {"GroupBox1", {0, 0, 338, 49}, {0, 0, 438, 49}},
    {"Edit1", {8, 16, 280, 21}, {8, 16, 380, 21}},
    {"selbtn", {294, 9, 41, 36}, {394, 9, 41, 36}},
    {"Panel4", {0, 56, 28, 102}, {0, 56, 28, 102}},
    {"but1", {2, 1, 25, 25}, {2, 1, 25, 25}},
    {"but2", {2, 26, 25, 25}, {2, 26, 25, 25}},
    {"but3", {2, 51, 25, 25}, {2, 51, 25, 25}},
    {"but4", {2, 76, 25, 25}, {2, 76, 25, 25}},
    {"Label2", {32, 64, 285, 13}, {32, 64, 285, 13}, true},
    {"Label5", {32, 139, 77, 13}, {32, 139, 77, 13}, true},
    {"BitBtn1", {248, 136, 75, 25}, {248, 136, 75, 25}},
    {"BitBtn2", {168, 136, 75, 25}, {168, 136, 75, 25}},
    {"StatusBar1", {0, 308, 338, 19}, {0, 368, 438, 19}},
    {"Panel2", {0, 169, 338, 139}, {0, 169, 438, 199}},
    {"Panel3", {1, 1, 336, 17}, {1, 1, 436, 17}},
    {"Label1", {8, 1, 321, 17}, {8, 1, 321, 17}},
    {"ListView1", {1, 18, 336, 120}, {1, 18, 436, 180}},
};

// The outer size of 346 by 373 includes the frame and caption; the client area is 338 by 327. The
// window must be resizable and have a system menu with minimize and maximize boxes.
TEST_F(BoundWindow, WindowHasItsDesignedSizes) {
    const RECT outer = ScreenRect(form_->Handle());
    EXPECT_EQ(outer.right - outer.left, 346);
    EXPECT_EQ(outer.bottom - outer.top, 373);
    RECT client{};
    ::GetClientRect(form_->Handle(), &client);
    EXPECT_EQ(client.right, 338);
    EXPECT_EQ(client.bottom, 327);
    const LONG style = ::GetWindowLongA(form_->Handle(), GWL_STYLE);
    EXPECT_TRUE(style & WS_THICKFRAME);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(style & WS_MAXIMIZEBOX);
}

TEST_F(BoundWindow, ControlsStandWhereDesignedAndFollowTheWindow) {
    for (const Row& row : kLayout) {
        gui::Control& c = Get(*form_, row.name);
        EXPECT_EQ(Show(BoundsIn(::GetParent(c.Handle()), c.Handle()), row.sizedToText),
                  Show(row.designed, row.sizedToText))
            << row.name;
    }
    // The window grows by 100 in width and 60 in height; SWP_NOMOVE keeps its corner, and
    // SWP_NOZORDER keeps its place in the stacking order.
    const RECT outer = ScreenRect(form_->Handle());
    ::SetWindowPos(form_->Handle(), nullptr, 0, 0, outer.right - outer.left + 100,
                   outer.bottom - outer.top + 60, SWP_NOMOVE | SWP_NOZORDER);
    for (const Row& row : kLayout) {
        gui::Control& c = Get(*form_, row.name);
        EXPECT_EQ(Show(BoundsIn(::GetParent(c.Handle()), c.Handle()), row.sizedToText),
                  Show(row.grown, row.sizedToText))
            << row.name << " after growing";
    }
}

TEST_F(BoundWindow, CannotBeMadeSmallerThan343By373) {
    // The structure is sent zeroed, so the 343 by 373 read back comes from the window's own
    // handler. The width limit is 3 below the designed 346, and the height limit equals the
    // designed 373.
    MINMAXINFO mmi{};
    ::SendMessageA(form_->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    EXPECT_EQ(mmi.ptMinTrackSize.x, 343);
    EXPECT_EQ(mmi.ptMinTrackSize.y, 373);
}

// The hints of the window: the tools of its tooltip windows, by control.
std::map<HWND, std::string> Hints() {
    std::map<HWND, std::string> hints;
    qt::WindowQuery q;
    q.className = TOOLTIPS_CLASSA;
    q.processId = ::GetCurrentProcessId();
    // Tooltip windows stay hidden until a hint shows, so hidden windows must be included.
    q.visibleOnly = false;
    for (HWND tip : qt::FindWindows(q)) {
        const auto n = static_cast<int>(::SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[256] = {};
            TOOLINFOA ti{};
            ti.cbSize = sizeof ti;
            ti.lpszText = text;
            if (!::SendMessageA(tip, TTM_ENUMTOOLSA, static_cast<WPARAM>(i),
                                reinterpret_cast<LPARAM>(&ti)))
                continue;
            // With TTF_IDISHWND set, uId holds the control's handle; otherwise the tool is keyed
            // by its hwnd. A later tool on the same control overwrites an earlier one.
            HWND tool = (ti.uFlags & TTF_IDISHWND) ? reinterpret_cast<HWND>(ti.uId) : ti.hwnd;
            hints[tool] = text;
        }
    }
    return hints;
}

TEST_F(BoundWindow, HintsOnExactlyTheThreeButtons) {
    const std::map<HWND, std::string> expected = {
        {form_->selbtn.Handle(), "Select Database"},
        {form_->BitBtn1.Handle(), "Refresh"},
        {form_->BitBtn2.Handle(), "Close"},
    };
    // Map equality means a hint on any fourth control, or a changed text, fails the test.
    EXPECT_EQ(Hints(), expected);
}

TEST_F(BoundWindow, TabGoesThroughTheButtonsAndSkipsTheList) {
    ASSERT_TRUE(qt::BringToFront(form_->Handle()));
    // The walk starts from Edit1, so focus must settle there first.
    ASSERT_TRUE(qt::PumpUntil([&] { return ::GetFocus() == form_->Edit1.Handle(); }));
    const std::vector<std::pair<const char*, gui::Control*>> order = {
        {"selbtn", &form_->selbtn}, {"but1", &form_->but1},       {"but2", &form_->but2},
        {"but3", &form_->but3},     {"but4", &form_->but4},       {"BitBtn1", &form_->BitBtn1},
        {"BitBtn2", &form_->BitBtn2}, {"Edit1", &form_->Edit1},
    };
    // Each Tab is posted to whichever control has focus, and the loop then pumps until focus
    // reaches the expected one. The eighth Tab wraps back to Edit1, and ListView1 never appears in
    // the order.
    for (const auto& [name, control] : order) {
        qt::PostKey(::GetFocus(), VK_TAB);
        EXPECT_TRUE(qt::PumpUntil([&] { return ::GetFocus() == control->Handle(); }))
            << "Tab should reach " << name << ", reached " << qt::ClassName(::GetFocus()) << " \""
            << qt::WindowText(::GetFocus()) << "\"";
    }
}

// The snapshot label as drawn: its ink, row by row, through its own window
// procedure onto the face colour.
std::vector<int> InkPerRow(HWND label, int& inkAtRightEdge) {
    RECT r{};
    ::GetClientRect(label, &r);
    // The label is drawn into a memory bitmap filled with the face colour through WM_PRINTCLIENT;
    // every pixel that differs from the face colour counts as ink.
    const int w = r.right, h = r.bottom;
    const gui::WindowDC screen(nullptr);
    const gui::UniqueMemoryDC dc(::CreateCompatibleDC(screen.get()));
    const gui::UniqueBitmap bitmap(::CreateCompatibleBitmap(screen.get(), w, h));
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    std::vector<int> ink(static_cast<std::size_t>(h), 0);
    inkAtRightEdge = 0;
    // If the DC or bitmap cannot be made, all rows come back empty, and the caller's check for
    // drawn text then fails.
    if (!dc || !bitmap) return ink;
    const gui::SelectGuard select(dc.get(), bitmap.get());
    ::FillRect(dc.get(), &r, ::GetSysColorBrush(COLOR_BTNFACE));
    ::SendMessageA(label, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.get()), PRF_CLIENT | PRF_ERASEBKGND);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (::GetPixel(dc.get(), x, y) != face) {
                ++ink[static_cast<std::size_t>(y)];
                // The last 8 columns count as the right edge; ink there means the text runs up to
                // the edge.
                if (x >= w - 8) ++inkAtRightEdge;
            }
    return ink;
}

// A snapshot text longer than the label (a long regional date and time
// format) stays on one line, cut at the label's right edge: nothing of a
// second line shows in the rows below the first.
TEST_F(BoundWindow, SnapshotLabelCutsALongTextAtItsRightEdgeOnOneLine) {
    const std::string text =
        "Snap Shot at Wednesday, the sixteenth day of December in the year 2026, at 10:41:30 in the evening";
    form_->Label1.SetText(text);
    HWND label = form_->Label1.Handle();
    EXPECT_EQ(qt::WindowText(label), text);
    EXPECT_EQ(BoundsIn(::GetParent(label), label).width, 321) << "the label keeps its size";

    // The line height comes from the label's own font, selected into its DC.
    int lineHeight = 0;
    {
        const gui::WindowDC dc(label);
        const gui::SelectGuard font(dc.get(), reinterpret_cast<HGDIOBJ>(::SendMessageA(label, WM_GETFONT, 0, 0)));
        TEXTMETRICA tm{};
        ::GetTextMetricsA(dc.get(), &tm);
        lineHeight = int(tm.tmHeight);
    }
    ASSERT_GT(lineHeight, 0);
    // The label is 17 rows tall, so with a shorter line a wrapped second line would start inside
    // the label and be counted.
    ASSERT_LT(lineHeight, 17) << "a second line would not even begin inside the label";

    int atRightEdge = 0;
    const std::vector<int> ink = InkPerRow(label, atRightEdge);
    int firstLine = 0, below = 0;
    // Rows above lineHeight add to the first line and the rest add to below; with a line height of
    // 13, rows 0 to 12 are the first line and rows 13 to 16 are below.
    for (std::size_t y = 0; y < ink.size(); ++y) (int(y) < lineHeight ? firstLine : below) += ink[y];
    EXPECT_GT(firstLine, 0) << "the text is drawn";
    EXPECT_EQ(below, 0) << "a second line shows below the first";
    EXPECT_GT(atRightEdge, 0) << "the line ends before the label's right edge instead of running to it";

    // For a look: QUILLMOR_LABEL1_SCREENSHOT names a BMP file of the screen.
    if (const char* shot = std::getenv("QUILLMOR_LABEL1_SCREENSHOT"); shot && *shot) {
        ::RedrawWindow(form_->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        EXPECT_TRUE(qt::SaveScreenshotBmp(shot));
    }
}

TEST_F(BoundWindow, ReleasesArrayThenLibraryAtAConfirmedClose) {
    const std::string library = form_->DLLFile;
    bool loadedWhenArrayWent = false;
    // The window from SetUp is destroyed first, so the one built here is the only one and carries
    // the recording onRelease.
    form_.reset();
    MainformOptions options = qt::WindowsDirectoryOptions(dir_);
    std::vector<std::string> steps;
    options.onRelease = [&](std::string_view step) {
        steps.emplace_back(step);
        // Whether the library is still loaded is taken at the moment the array goes, since that
        // order is what is checked.
        if (step == "DestroySafeArray") loadedWhenArrayWent = ::GetModuleHandleA(library.c_str()) != nullptr;
    };
    form_ = std::make_unique<Tmainform>(options);
    // The Confirm question is answered with &Yes, and any other box also gets &Yes; Finish returns
    // every box seen.
    qt::DialogDriver answers(std::vector<qt::DialogAnswer>{{"Confirm", "&Yes"}}, "&Yes");
    form_->Close();
    const auto seen = answers.Finish();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].owner, form_->Handle()) << "the question belongs to the window it closes";
    EXPECT_TRUE(loadedWhenArrayWent);
    // Exactly these two steps in this order, followed by null array, path, function pointer and
    // module, and a successful destroy result.
    EXPECT_EQ(steps, (std::vector<std::string>{"DestroySafeArray", "FreeLibrary"}));
    EXPECT_EQ(form_->UserArray.get(), nullptr);
    EXPECT_EQ(form_->DestroyResult, S_OK);
    EXPECT_EQ(form_->DLLPathZ, nullptr);
    EXPECT_EQ(GetUsers, nullptr);
    EXPECT_EQ(::GetModuleHandleA(library.c_str()), nullptr);
}

// UnLoadDLL lets messages through while it releases: a close request, a
// click of the Close button or File > Exit, an option button, Refresh or an
// edit of the path arriving then must neither ask again nor touch what is
// gone.
TEST_F(BoundWindow, CloseRequestsWhileReleasingAskNothing) {
    // The SetUp window is destroyed first so that only the window built with this onRelease
    // exists.
    form_.reset();
    MainformOptions options = qt::WindowsDirectoryOptions(dir_);
    Tmainform* self = nullptr;
    // The hook dereferences self, which is assigned only after construction; it acts only at
    // DestroySafeArray, which Close reaches later, so self is set by then.
    options.onRelease = [&](std::string_view step) {
        if (step != "DestroySafeArray") return;
        ::PostMessageA(self->Handle(), WM_CLOSE, 0, 0);
        ::PostMessageA(self->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        qt::ClickButton(self->BitBtn2.Handle());
        ::PostMessageA(self->Handle(), WM_COMMAND, MAKEWPARAM(self->Close1->Command(), 0), 0);
        // A query would use the released array and library, an option
        // button the freed bulb.
        qt::ClickButton(self->but1.Handle());
        qt::ClickButton(self->BitBtn1.Handle());
        ::PostMessageA(self->Edit1.Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("C:\\late.mdb"));
    };
    form_ = std::make_unique<Tmainform>(options);
    self = form_.get();
    qt::DialogDriver answers(std::vector<qt::DialogAnswer>{{"Confirm", "&Yes"}}, "&Yes");
    form_->Close();
    // Whatever is still queued runs too.
    qt::PumpUntil([] { return true; });
    const auto seen = answers.Finish();
    // The first box is the confirmed question; every later box is reported as a failure with its
    // text.
    ASSERT_GE(seen.size(), 1u);
    for (std::size_t i = 1; i < seen.size(); ++i) ADD_FAILURE() << "box while releasing: " << seen[i].text;
    // The late requests leave the list empty and no option chosen.
    EXPECT_TRUE(form_->Released());
    EXPECT_EQ(form_->ListView1.Count(), 0);
    EXPECT_EQ(form_->Option, 0);
}

// The paths built from the Windows directory, with the message of a missing
// library naming them.
struct PathCase {
    const char* name;
    const char* windir;
    const char* ini;
    const char* library;
};

class PathsFromWindowsDirectory : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathsFromWindowsDirectory, OneBackslashBeforeTheFileNames) {
    qt::InitializeApplicationOnce();
    // Both expected boxes are answered OK: the missing library, then the notice of termination.
    qt::DialogDriver boxes(std::vector<qt::DialogAnswer>{{"Quillmor", "OK"}, {"Quillmor", "OK"}});
    auto form = std::make_unique<Tmainform>(qt::WindowsDirectoryOptions(GetParam().windir));
    const auto seen = boxes.Finish();
    EXPECT_EQ(form->IniFile, GetParam().ini);
    EXPECT_EQ(form->DLLFile, GetParam().library);
    // For "Q:\\" nothing is added, giving "Q:\\quillmor.ini"; for "Q:\\WINDOWS" one backslash is
    // added. Either way WinDir ends in exactly one backslash.
    EXPECT_EQ(form->WinDir.back(), '\\');
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, std::string(GetParam().library) + " does not exist.");
    EXPECT_EQ(seen[1].text, "Terminating Application");
    // The window exists, not yet shown: the boxes belong to it all the same.
    for (const auto& box : seen) EXPECT_EQ(box.owner, form->Handle()) << box.text;
    // These tests have no fixture teardown, so the form is destroyed and the main form is cleared
    // here, as TearDown does elsewhere.
    form.reset();
    gui::Application::Get().SetMainForm(nullptr);
}

// The cases cover a directory without a trailing backslash, a drive root, and a directory that
// already ends in a backslash.
INSTANTIATE_TEST_SUITE_P(
    Startup, PathsFromWindowsDirectory,
    ::testing::Values(PathCase{"Windows", "Q:\\WINDOWS", "Q:\\WINDOWS\\quillmor.ini", "Q:\\WINDOWS\\msldbusr.dll"},
                      PathCase{"DriveRoot", "Q:\\", "Q:\\quillmor.ini", "Q:\\msldbusr.dll"},
                      PathCase{"TrailingBackslash", "Q:\\WIN\\", "Q:\\WIN\\quillmor.ini", "Q:\\WIN\\msldbusr.dll"}),
    [](const ::testing::TestParamInfo<PathCase>& p) { return std::string(p.param.name); });

} // namespace

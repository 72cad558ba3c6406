// The About box as a user meets it: a real modal window under Wine, real
// keys and mouse, the pointer's shape, and the shell's mailto: association
// of the prefix, both missing and pointing at a stand-in mail program.
#include "app/aboutp.h"
#include "gui/application.h"
#include "gui/form.h"
#include "gui/cursors.h"
#include "resources/version.h"
#include "tests/about/about_driver.h"
#include "tests/support/win_driver.h"

#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace qt = quillmor::testing;
using about_test::BoxWindows;

constexpr char kMailLink[] = "mailto:quillmor-dev@example.org?subject=Quillmor";

// The program's main window stands behind every box, as it does in the
// program: the box is modal over it.
gui::Form* g_main = nullptr;

class MainWindowBehind : public ::testing::Environment {
public:
    void SetUp() override {
        auto& app = gui::Application::Get();
        app.Initialize(::GetModuleHandleA(nullptr));
        app.SetTitle("Quillmor");
        gui::FormArgs args;
        args.caption = "Quillmor";
        args.clientWidth = 338;
        args.clientHeight = 327;
        main_ = std::make_unique<gui::Form>(args);
        app.SetMainForm(main_.get());
        main_->Show();
        g_main = main_.get();
    }
    void TearDown() override {
        g_main = nullptr;
        gui::Application::Get().SetMainForm(nullptr);
        main_.reset();
    }

private:
    std::unique_ptr<gui::Form> main_;
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new MainWindowBehind);

struct Opened {
    int result = -1;
    HWND window = nullptr;
    bool released = false; // the window was destroyed after the box closed
};

// Opens a new box as Help > About does, runs `script` beside its modal loop,
// then lets the event loop handle the box's deferred release.
Opened OpenBox(const std::function<void(const BoxWindows&, qt::Ticker&)>& script) {
    qt::Ticker ticker(&about_test::ModalReturned);
    auto* box = new TAboutfrm;
    Opened o;
    o.window = box->Handle();
    o.result = about_test::ShowModalWith(*box, [&](const BoxWindows& w) {
        // The box takes the keyboard as soon as it is shown.
        EXPECT_TRUE(qt::WaitUntil([&] { return ::GetForegroundWindow() == w.box; }))
            << "the About box is not the active window";
        ticker.Settle();
        script(w, ticker);
    });
    o.released = qt::PumpUntil([&] { return !::IsWindow(o.window); });
    return o;
}

// Opens a box, looks at it, then closes it with Enter.
void Inspect(const std::function<void(const BoxWindows&, qt::Ticker&)>& look) {
    const Opened o = OpenBox([&](const BoxWindows& w, qt::Ticker& ticker) {
        look(w, ticker);
        qt::TypeKeys({}, VK_RETURN);
    });
    EXPECT_EQ(o.result, gui::mrOk);
}

HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

bool StillOpen(const BoxWindows& w) {
    return ::IsWindowVisible(w.box) && !about_test::ModalReturned();
}

// The ids of the processes of that file name that run now.
std::set<DWORD> ProcessesOf(const char* exe) {
    // A snapshot's failure value is INVALID_HANDLE_VALUE, as a file's is.
    const quillmor::win::UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    std::set<DWORD> found;
    if (!snapshot) return found;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32First(snapshot.get(), &entry); more;
         more = ::Process32Next(snapshot.get(), &entry))
        if (::lstrcmpiA(entry.szExeFile, exe) == 0) found.insert(entry.th32ProcessID);
    return found;
}

void PressOkWithTheMouse(const BoxWindows& w) { EXPECT_TRUE(qt::ClickMouse(qt::CentreOf(w.BitBtn1))); }

HCURSOR Hand() { return ::LoadCursorA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(8888)); }
HCURSOR Arrow() { return ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)); } // IDC_ARROW

// The colours a window shows on the screen now.
std::set<COLORREF> ColoursOnScreen(HWND w) {
    RECT r{};
    ::GetWindowRect(w, &r);
    std::set<COLORREF> colours;
    HDC screen = ::GetDC(nullptr);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) colours.insert(::GetPixel(screen, x, y));
    ::ReleaseDC(nullptr, screen);
    return colours;
}

std::string Hex(COLORREF c) {
    char s[16];
    std::snprintf(s, sizeof s, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return s;
}

// --- The window -----------------------------------------------------------------

TEST(AboutWindow, IsAFixedDialogWithoutTitleBarButtonsCentredOverTheModalMainWindow) {
    const HWND mainWindow = g_main->Handle();
    const Opened o = OpenBox([&](const BoxWindows& w, qt::Ticker&) {
        EXPECT_EQ(qt::WindowText(w.box), "About");
        RECT client{};
        ::GetClientRect(w.box, &client);
        EXPECT_EQ(client.right, 283);
        EXPECT_EQ(client.bottom, 160);

        const auto style = static_cast<DWORD>(::GetWindowLongA(w.box, GWL_STYLE));
        const auto exStyle = static_cast<DWORD>(::GetWindowLongA(w.box, GWL_EXSTYLE));
        struct Row {
            const char* what;
            DWORD bits;
            bool extended, wanted;
        };
        const Row rows[] = {
            {"a caption", WS_CAPTION, false, true},
            {"a dialog frame", WS_EX_DLGMODALFRAME, true, true},
            {"a system menu (and with it the close box)", WS_SYSMENU, false, false},
            {"a minimise box", WS_MINIMIZEBOX, false, false},
            {"a maximise box", WS_MAXIMIZEBOX, false, false},
            {"a sizing frame", WS_THICKFRAME, false, false},
        };
        for (const Row& row : rows) {
            const DWORD have = (row.extended ? exStyle : style) & row.bits;
            EXPECT_EQ(have == row.bits, row.wanted)
                << "the box should " << (row.wanted ? "have " : "not have ") << row.what;
        }
        EXPECT_EQ(::GetSystemMenu(w.box, FALSE), nullptr) << "the box has a system menu";

        RECT outer{};
        ::GetWindowRect(w.box, &outer);
        const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
        EXPECT_NEAR(outer.left + outer.right, sw, 1) << "not centred across the screen";
        EXPECT_NEAR(outer.top + outer.bottom, sh, 1) << "not centred down the screen";

        EXPECT_FALSE(::IsWindowEnabled(mainWindow)) << "the main window takes input under the box";
        EXPECT_EQ(::GetWindow(w.box, GW_OWNER), mainWindow) << "the box belongs to the main window";
        EXPECT_EQ(FocusOf(w.box), w.BitBtn1) << "the keyboard focus does not start on OK";
        qt::TypeKeys({}, VK_RETURN);
    });
    EXPECT_EQ(o.result, gui::mrOk);
    EXPECT_TRUE(o.released) << "the box was not destroyed after it closed";
    EXPECT_TRUE(::IsWindowEnabled(mainWindow)) << "the main window stays disabled";
}

// --- The controls ---------------------------------------------------------------

TEST(AboutControls, StandWhereDesignedWithTheirTexts) {
    Inspect([&](const BoxWindows& w, qt::Ticker&) {
        // Width 0: a label sized to a text whose designed width this face
        // does not give (the build's own texts, the bold heading); height 0
        // as well: the build's own texts.
        struct Row {
            const char* name;
            HWND window;
            const char* text;
            int left, top, width, height;
        };
        const Row rows[] = {
            {"Panel1", w.Panel1, "", 0, 0, 283, 160},
            {"Bevel1", w.Bevel1, "", 56, 16, 169, 33},
            {"Label1", w.Label1, "Quillmor v" QUILLMOR_VERSION " D4", 64, 24, 0, 20},
            {"Label2", w.Label2, "Date:      ", 56, 64, 44, 13},
            {"Label4", w.Label4, "December 15, 2026", 104, 64, 0, 0},
            {"Label3", w.Label3, "Author:", 56, 80, 34, 13},
            {"Label5", w.Label5, "Quillmor Developers", 104, 80, 0, 0},
            {"Label6", w.Label6, "Email:", 56, 96, 28, 13},
            {"Label7", w.Label7, "quillmor-dev@example.org", 104, 96, 0, 0},
            {"BitBtn1", w.BitBtn1, "OK", 96, 120, 75, 25},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(qt::WindowText(row.window), row.text);
            const HWND parent = row.window == w.Panel1 ? w.box : w.Panel1;
            EXPECT_EQ(::GetParent(row.window), parent);
            const RECT r = qt::RectIn(row.window, w.box);
            EXPECT_EQ(r.left, row.left);
            EXPECT_EQ(r.top, row.top);
            if (row.width) {
                EXPECT_EQ(r.right - r.left, row.width);
            }
            if (row.height) {
                EXPECT_EQ(r.bottom - r.top, row.height);
            }
        }
    });
}

TEST(AboutControls, BuildTextsHaveTheirForms) {
    Inspect([&](const BoxWindows& w, qt::Ticker&) {
        const std::regex date(
            "(January|February|March|April|May|June|July|August|September|October|November|December)"
            " ([1-9]|[12][0-9]|3[01]), [0-9]{4}");
        EXPECT_TRUE(std::regex_match(qt::WindowText(w.Label4), date)) << qt::WindowText(w.Label4);
        EXPECT_FALSE(qt::WindowText(w.Label5).empty()) << "no author's name";
        const std::string address = qt::WindowText(w.Label7);
        EXPECT_LE(address.size(), 55u);
        EXPECT_NE(address.find('@'), std::string::npos) << address;
    });
}

TEST(AboutControls, LabelsShowTheirWholeText) {
    Inspect([&](const BoxWindows& w, qt::Ticker&) {
        for (HWND label : {w.Label1, w.Label2, w.Label3, w.Label4, w.Label5, w.Label6, w.Label7}) {
            const std::string text = qt::WindowText(label);
            SCOPED_TRACE(text);
            HDC dc = ::GetDC(label);
            const HGDIOBJ old =
                ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(label, WM_GETFONT, 0, 0)));
            SIZE extent{};
            ::GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
            ::SelectObject(dc, old);
            ::ReleaseDC(label, dc);
            RECT r{};
            ::GetClientRect(label, &r);
            EXPECT_GE(r.right, extent.cx);
            EXPECT_GE(r.bottom, extent.cy);
        }
    });
}

TEST(AboutControls, FontsAreTheDesignedOnes) {
    Inspect([&](const BoxWindows& w, qt::Ticker&) {
        struct Row {
            const char* name;
            HWND window;
            int height; // character height in pixels
            bool bold, underline;
        };
        const Row rows[] = {
            {"Label1 (heading)", w.Label1, 16, true, false},
            {"Label2", w.Label2, 11, false, false},
            {"Label3", w.Label3, 11, false, false},
            {"Label4", w.Label4, 11, false, false},
            {"Label5", w.Label5, 11, false, false},
            {"Label6", w.Label6, 11, false, false},
            {"Label7 (address)", w.Label7, 11, true, true},
            {"BitBtn1", w.BitBtn1, 11, false, false},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            const auto font = reinterpret_cast<HFONT>(::SendMessageA(row.window, WM_GETFONT, 0, 0));
            LOGFONTA lf{};
            ASSERT_NE(::GetObjectA(font, sizeof lf, &lf), 0) << "no font of its own";
            EXPECT_STREQ(lf.lfFaceName, "MS Sans Serif");
            EXPECT_EQ(lf.lfHeight, -row.height) << "negative: a character height, leading excluded";
            EXPECT_EQ(lf.lfWeight >= FW_BOLD, row.bold) << "weight " << lf.lfWeight;
            EXPECT_EQ(lf.lfUnderline != 0, row.underline);
        }
    });
}

TEST(AboutControls, TextsAreDrawnInTheirColoursOnButtonFace) {
    Inspect([&](const BoxWindows& w, qt::Ticker& ticker) {
        // Nothing may cover the box while its pixels are read.
        qt::MoveMouseTo({0, 0});
        ticker.Settle();
        const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
        const COLORREF windowText = ::GetSysColor(COLOR_WINDOWTEXT);
        struct Row {
            const char* name;
            HWND window;
            COLORREF ink;
        };
        const Row rows[] = {
            {"Label1 (black)", w.Label1, RGB(0, 0, 0)},
            {"Label2", w.Label2, windowText},
            {"Label6", w.Label6, windowText},
            {"Label7 (pure blue)", w.Label7, RGB(0, 0, 255)},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            const std::set<COLORREF> seen = ColoursOnScreen(row.window);
            // "MS Sans Serif" is a bitmap face: no smoothing, two colours.
            std::string list;
            for (COLORREF c : seen) list += Hex(c) + " ";
            EXPECT_EQ(seen, (std::set<COLORREF>{face, row.ink})) << "colours seen: " << list;
        }
        // Where no control stands, the box shows the button face.
        HDC screen = ::GetDC(nullptr);
        const POINT empty = qt::ClientToScreenPoint(w.box, 10, 150);
        EXPECT_EQ(::GetPixel(screen, empty.x, empty.y), face);
        ::ReleaseDC(nullptr, screen);
    });
}

// --- Keys and focus ------------------------------------------------------------

TEST(AboutKeys, EnterClosesTheFreshBoxWithOk) {
    const Opened o = OpenBox([&](const BoxWindows&, qt::Ticker&) { qt::TypeKeys({}, VK_RETURN); });
    EXPECT_EQ(o.result, gui::mrOk);
    EXPECT_TRUE(o.released);
}

TEST(AboutKeys, EscapeAndTabLeaveTheBoxOpenWithFocusOnOk) {
    const Opened o = OpenBox([&](const BoxWindows& w, qt::Ticker& ticker) {
        qt::TypeKeys({}, VK_ESCAPE);
        ASSERT_TRUE(ticker.Settle());
        EXPECT_TRUE(StillOpen(w)) << "Esc closed the box";
        qt::TypeKeys({}, VK_TAB);
        ASSERT_TRUE(ticker.Settle());
        EXPECT_EQ(FocusOf(w.box), w.BitBtn1) << "Tab found a second control in the tab order";
        EXPECT_TRUE(StillOpen(w));
        qt::TypeKeys({}, VK_RETURN);
    });
    EXPECT_EQ(o.result, gui::mrOk);
}

TEST(AboutKeys, OkIsTheOnlyTabStop) {
    OpenBox([&](const BoxWindows& w, qt::Ticker&) {
        std::vector<std::string> stops;
        for (HWND c : qt::FindChildren(w.box, "")) {
            if (::GetWindowLongA(c, GWL_STYLE) & WS_TABSTOP) stops.push_back(qt::WindowText(c));
        }
        EXPECT_EQ(stops, std::vector<std::string>{"OK"});
        PressOkWithTheMouse(w);
    });
}

// --- Opening it again -----------------------------------------------------------

TEST(AboutLifecycle, TwoOpeningsInARowGiveTwoBoxesAndRegisterTheHandEachTime) {
    ASSERT_NE(Hand(), nullptr) << "the program has no cursor resource 8888";
    std::vector<HWND> windows;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "first box" : "second box");
        const Opened o = OpenBox([&](const BoxWindows& w, qt::Ticker&) {
            for (HWND earlier : windows) EXPECT_FALSE(::IsWindow(earlier)) << "the earlier box lives on";
            EXPECT_EQ(gui::ScreenCursors::Get().Find(8888), Hand());
            PressOkWithTheMouse(w);
        });
        EXPECT_EQ(o.result, gui::mrOk);
        EXPECT_TRUE(o.released);
        windows.push_back(o.window);
    }
    EXPECT_NE(windows[0], windows[1]);
    // The registration outlives the boxes.
    EXPECT_EQ(gui::ScreenCursors::Get().Find(8888), Hand());
}

// --- The pointer ----------------------------------------------------------------

TEST(AboutPointer, IsTheHandOverTheAddressOnly) {
    ASSERT_NE(Hand(), nullptr);
    ASSERT_NE(Hand(), Arrow());
    OpenBox([&](const BoxWindows& w, qt::Ticker&) {
        struct Row {
            const char* where;
            POINT at;
            HCURSOR shape;
        };
        const Row rows[] = {
            {"over the address", qt::CentreOf(w.Label7), Hand()},
            {"over \"Email:\"", qt::CentreOf(w.Label6), Arrow()},
            {"over the heading", qt::CentreOf(w.Label1), Arrow()},
            {"on the bevel's frame", qt::ClientToScreenPoint(w.box, 57, 30), Arrow()},
            {"over the bare box", qt::ClientToScreenPoint(w.box, 10, 150), Arrow()},
            {"over OK", qt::CentreOf(w.BitBtn1), Arrow()},
            {"at the address's left edge", qt::ClientToScreenPoint(w.Label7, 0, 6), Hand()},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.where);
            ASSERT_TRUE(qt::MoveMouseTo(row.at));
            EXPECT_TRUE(qt::WaitUntil([&] { return qt::PointerShape() == row.shape; }))
                << "the pointer is " << (qt::PointerShape() == Hand() ? "the hand" : "not the hand");
        }
        PressOkWithTheMouse(w);
    });
}

// --- The mail link --------------------------------------------------------------

TEST(AboutMailLink, WithoutAMailProgramTellsTheUserAndTheBoxStaysUsable) {
    about_test::MailtoAssociation association;
    ASSERT_TRUE(association.Remove()) << "mailto: links still have a handler";
    qt::WindowQuery errorBox;
    errorBox.caption = "Error";
    errorBox.processId = ::GetCurrentProcessId();
    const Opened o = OpenBox([&](const BoxWindows& w, qt::Ticker& ticker) {
        EXPECT_TRUE(qt::ClickMouse(qt::CentreOf(w.Label7)));
        const HWND error = qt::WaitForWindow(errorBox);
        ASSERT_NE(error, nullptr) << "no error box";
        EXPECT_EQ(qt::MessageText(error), "Can't open WEB Browser.");
        EXPECT_EQ(qt::ButtonCaptions(error), std::vector<std::string>{"OK"});
        // It stands over the box it comes from, and so over the main window.
        EXPECT_EQ(::GetWindow(error, GW_OWNER), w.box);
        EXPECT_EQ(::GetWindow(w.box, GW_OWNER), g_main->Handle());
        EXPECT_FALSE(::IsWindowEnabled(w.box)) << "the About box takes input under the error box";
        EXPECT_TRUE(qt::PressButton(error, "OK"));
        EXPECT_TRUE(qt::WaitForNoWindow(errorBox));
        ticker.Settle();
        EXPECT_TRUE(StillOpen(w)) << "the About box went with the error box";
        EXPECT_EQ(qt::WindowText(w.Label7), "quillmor-dev@example.org");
        PressOkWithTheMouse(w);
    });
    EXPECT_EQ(o.result, gui::mrOk) << "the About box could not be closed with OK";
    EXPECT_TRUE(o.released);
}

TEST(AboutMailLink, HandsTheMailProgramTheLinkAndTheBoxStaysOpen) {
    about_test::MailtoAssociation association;
    const std::string handler = qt::ProgramFolder() + "about_mail_handler.exe";
    ASSERT_TRUE(qt::PathExists(handler)) << handler;
    ASSERT_TRUE(association.Set("\"" + handler + "\" \"%1\""));
    const std::string log = qt::ScratchDir() + "\\mail.log";
    ::DeleteFileA(log.c_str());
    ASSERT_TRUE(::SetEnvironmentVariableA("QUILLMOR_MAIL_LOG", log.c_str()));
    const std::string once = std::string("[") + kMailLink + "]\n";
    qt::WindowQuery anyBox;
    anyBox.className = "#32770";
    anyBox.processId = ::GetCurrentProcessId();

    // The mail program is a console program: the shell gives it a console
    // of its own, whose window belongs to a console host process that the
    // program starts and that ends only after the program has.
    const std::set<DWORD> consolesBefore = ProcessesOf("conhost.exe");
    const Opened o = OpenBox([&](const BoxWindows& w, qt::Ticker& ticker) {
        // Each click opens the link again. The clicks land apart, so that
        // the second is a click of its own and not the end of a double click.
        const struct {
            int x;
            std::string expected;
        } clicks[] = {{10, once}, {60, once + once}};
        for (const auto& [x, expected] : clicks) {
            EXPECT_TRUE(qt::ClickMouse(qt::ClientToScreenPoint(w.Label7, x, 6)));
            EXPECT_TRUE(qt::WaitUntil([&] { return qt::ReadFile(log) == expected; }))
                << "the mail program got: " << qt::ReadFile(log);
            ticker.Settle();
            EXPECT_TRUE(qt::FindWindows(anyBox).empty()) << "a message box came with the link";
            EXPECT_TRUE(StillOpen(w)) << "the About box closed after the link opened";
        }
        // The mail program's window takes the keyboard, as a real one's
        // would: its console window comes and goes on its own time, after
        // the program itself may have ended. A press that its coming or going
        // cuts between the button's down and up is no press (the box loses
        // the focus and with it the button's capture), so the user waits
        // until the program and its console have gone.
        EXPECT_TRUE(qt::WaitUntil([&] {
            if (!ProcessesOf("about_mail_handler.exe").empty()) return false;
            for (DWORD id : ProcessesOf("conhost.exe"))
                if (!consolesBefore.count(id)) return false;
            return true;
        })) << "the mail program did not end";
        ticker.Settle();
        // Without a window manager nothing is activated when the active
        // window's process ends: the box is left inactive. The user brings
        // it back with a click on its bare face, then presses OK.
        EXPECT_TRUE(qt::ClickMouse(qt::ClientToScreenPoint(w.box, 10, 150)));
        EXPECT_TRUE(qt::WaitUntil([&] { return ::GetForegroundWindow() == w.box; }))
            << "a click did not make the About box active again";
        ticker.Settle();
        PressOkWithTheMouse(w);
    });
    EXPECT_EQ(o.result, gui::mrOk);
    ::SetEnvironmentVariableA("QUILLMOR_MAIL_LOG", nullptr);
}

} // namespace

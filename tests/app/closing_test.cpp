// Closing the main window as a user does, in a process of its own
// (mainform_host.exe) with the test double of the library: every way of
// closing asks "Terminate this application?" exactly once; No changes
// nothing; Yes destroys the array, then releases the library, and ends the
// program. Ending with Windows asks nothing and writes nothing.
#include "tests/support/win_driver.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace qt = quillmor::testing;

namespace {

const std::string kHost = qt::WinePath(QUILLMOR_HOST_EXE);

qt::WindowQuery ConfirmQuery(const qt::Process& p) {
    qt::WindowQuery q;
    q.caption = "Confirm";
    q.processId = p.Id();
    return q;
}

// A running program with its window shown and idle.
struct Running {
    std::string dir;
    qt::Process process;
    HWND main = nullptr;

    static Running Start(const std::string& name, const std::string& extraArgs = {},
                         const std::vector<std::string>& env = {}) {
        std::string dir = qt::NewFolder(name);
        EXPECT_TRUE(qt::CopyDouble("getusers", dir));
        Running r{dir, qt::Process::Start(kHost, "--windir \"" + dir + "\" " + extraArgs, env)};
        r.main = r.process.WaitForMainWindow("Quillmor");
        EXPECT_NE(r.main, nullptr);
        EXPECT_EQ(::WaitForInputIdle(r.process.Handle(), 20000), 0u);
        return r;
    }

    HWND PathBox() const { return qt::FindChild(main, "Edit"); }

    // Waits until the program has handled everything sent to it so far.
    bool Settled() {
        DWORD_PTR ignored = 0;
        return ::SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &ignored) &&
               ::WaitForInputIdle(process.Handle(), 20000) == 0;
    }
};

// One way of making the close request, done from outside as a user would.
struct Way {
    const char* name;
    std::function<void(Running&)> request;
};

// The point of the window's caption bar where its close box is.
bool CloseBoxPoint(HWND w, POINT& at) {
    RECT r{};
    ::GetWindowRect(w, &r);
    for (int y = r.top; y < r.top + 40; ++y)
        for (int x = r.right - 1; x > r.right - 80; --x) {
            DWORD_PTR hit = 0;
            ::SendMessageTimeoutA(w, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_NORMAL, 5000, &hit);
            if (hit == HTCLOSE) {
                at = {x - 2, y + 2};
                return true;
            }
        }
    return false;
}

const Way kWays[] = {
    {"CloseBox",
     [](Running& r) {
         POINT at{};
         ASSERT_TRUE(CloseBoxPoint(r.main, at)) << "no close box on the caption";
         ASSERT_TRUE(qt::BringToFront(r.main));
         EXPECT_TRUE(qt::ClickMouse(at));
     }},
    {"AltF4",
     [](Running& r) {
         ASSERT_TRUE(qt::BringToFront(r.main));
         qt::TypeKeys({VK_MENU}, VK_F4);
     }},
    {"SystemMenuClose", [](Running& r) { ::PostMessageA(r.main, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    // The menu as the keyboard opens it: Alt+F, then the item's letter.
    {"FileExit",
     [](Running& r) {
         ASSERT_TRUE(qt::BringToFront(r.main));
         qt::TypeKeys({VK_MENU}, 'F');
         qt::WindowQuery popup;
         popup.className = "#32768";
         popup.processId = r.process.Id();
         ASSERT_NE(qt::WaitForWindow(popup), nullptr) << "the File menu did not open";
         qt::TypeKeys({}, 'X');
     }},
    {"AltX",
     [](Running& r) {
         ASSERT_TRUE(qt::BringToFront(r.main));
         qt::TypeKeys({VK_MENU}, 'X');
     }},
    {"CloseButton",
     [](Running& r) {
         HWND button = qt::FindChild(r.main, "Button", "&Close");
         ASSERT_NE(button, nullptr);
         qt::ClickButton(button);
     }},
    {"AltC",
     [](Running& r) {
         ASSERT_TRUE(qt::BringToFront(r.main));
         qt::TypeKeys({VK_MENU}, 'C');
     }},
};

class CloseWay : public ::testing::TestWithParam<Way> {};

TEST_P(CloseWay, AsksOnceAndNoKeepsEverything) {
    Running r = Running::Start(GetParam().name);
    ASSERT_NE(r.main, nullptr);
    HWND path = r.PathBox();
    ASSERT_NE(path, nullptr);
    ::SendMessageA(path, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("C:\\kept.mdb"));

    GetParam().request(r);
    HWND confirm = qt::WaitForWindow(ConfirmQuery(r.process));
    ASSERT_NE(confirm, nullptr) << "no question";
    EXPECT_EQ(qt::MessageText(confirm), "Terminate this application?");
    EXPECT_EQ(qt::ButtonCaptions(confirm), (std::vector<std::string>{"&Yes", "&No"}));
    EXPECT_EQ(::GetWindow(confirm, GW_OWNER), r.main) << "the question belongs to the window it would close";
    ASSERT_TRUE(qt::PressButton(confirm, "&No"));
    ASSERT_TRUE(qt::WaitUntil([&] { return !::IsWindow(confirm); }));

    // Everything the request set off has run: no second question.
    ASSERT_TRUE(r.Settled());
    EXPECT_TRUE(qt::FindWindows(ConfirmQuery(r.process)).empty()) << "asked a second time";
    EXPECT_TRUE(r.process.Running());
    EXPECT_TRUE(::IsWindowVisible(r.main));
    EXPECT_EQ(qt::WindowText(path), "C:\\kept.mdb");
    EXPECT_FALSE(qt::PathExists(r.dir + "\\quillmor.ini")) << "No wrote the history";
}

TEST_P(CloseWay, AsksOnceAndYesEnds) {
    Running r = Running::Start(GetParam().name);
    ASSERT_NE(r.main, nullptr);
    GetParam().request(r);
    HWND confirm = qt::WaitForWindow(ConfirmQuery(r.process));
    ASSERT_NE(confirm, nullptr) << "no question";
    ASSERT_TRUE(qt::PressButton(confirm, "&Yes"));
    int questions = 1;
    HWND last = confirm;
    EXPECT_TRUE(qt::WaitUntil([&] {
        for (HWND w : qt::FindWindows(ConfirmQuery(r.process)))
            if (w != last) {
                ++questions;
                last = w;
                qt::PressButton(w, "&Yes");
            }
        return !r.process.Running();
    }));
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(r.process.ExitCode(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Closing, CloseWay, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<Way>& w) { return std::string(w.param.name); });

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::ptrdiff_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
    auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? -1 : it - lines.begin();
}

// At a confirmed close the array goes first, while the library is still
// loaded; then the library is released until it is no longer in the process,
// however often it was loaded.
struct Loads {
    const char* name;
    int extraLoads;
};

class ReleaseOrder : public ::testing::TestWithParam<Loads> {};

TEST_P(ReleaseOrder, ArrayBeforeLibraryUntilUnloaded) {
    const std::string logDir = qt::NewFolder("log");
    const std::string log = logDir + "\\release.log";
    Running r = Running::Start(GetParam().name,
                               "--log \"" + log + "\" --extra-loads " + std::to_string(GetParam().extraLoads),
                               {"QUILLMOR_DOUBLE_LOG=" + log});
    ASSERT_NE(r.main, nullptr);
    ::PostMessageA(r.main, WM_SYSCOMMAND, SC_CLOSE, 0);
    HWND confirm = qt::WaitForWindow(ConfirmQuery(r.process));
    ASSERT_NE(confirm, nullptr);
    qt::PressButton(confirm, "&Yes");
    ASSERT_TRUE(r.process.WaitForExit());

    const auto lines = Lines(qt::ReadFile(log));
    SCOPED_TRACE(qt::ReadFile(log));
    const auto destroyed = IndexOf(lines, "DestroySafeArray loaded=1");
    const auto detached = IndexOf(lines, "detach");
    ASSERT_GE(destroyed, 0) << "the array was not destroyed while the library was loaded";
    ASSERT_GE(detached, 0) << "the library was never detached";
    EXPECT_LT(destroyed, detached);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("FreeLibrary", 0) == 0; }),
              GetParam().extraLoads + 1);
    EXPECT_EQ(lines.back(), "end loaded=0");
}

INSTANTIATE_TEST_SUITE_P(Closing, ReleaseOrder,
                         ::testing::Values(Loads{"LoadedOnce", 0}, Loads{"LoadedThreeTimes", 2}),
                         [](const ::testing::TestParamInfo<Loads>& l) { return std::string(l.param.name); });

// Windows shutting down or the user logging off: the window does not object,
// and the program ends without asking and without writing its history.
TEST(EndingWithWindows, NoQuestionNothingWritten) {
    Running r = Running::Start("endsession");
    ASSERT_NE(r.main, nullptr);
    DWORD_PTR answer = 0;
    const auto logoff = static_cast<LPARAM>(ENDSESSION_LOGOFF);
    ASSERT_TRUE(
        ::SendMessageTimeoutA(r.main, WM_QUERYENDSESSION, 0, logoff, SMTO_NORMAL, 20000, &answer));
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE)) << "the window objected";
    ::SendMessageTimeoutA(r.main, WM_ENDSESSION, TRUE, logoff, SMTO_NORMAL, 20000, &answer);
    bool asked = false;
    EXPECT_TRUE(qt::WaitUntil([&] {
        asked = asked || !qt::FindWindows(ConfirmQuery(r.process)).empty();
        return !r.process.Running();
    }));
    EXPECT_FALSE(asked);
    EXPECT_FALSE(qt::PathExists(r.dir + "\\quillmor.ini"));
}

// A session that goes on after all (WM_ENDSESSION with FALSE) leaves the
// program running as it was.
TEST(EndingWithWindows, CancelledEndKeepsRunning) {
    Running r = Running::Start("endcancelled");
    ASSERT_NE(r.main, nullptr);
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutA(r.main, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 20000, &answer);
    ::SendMessageTimeoutA(r.main, WM_ENDSESSION, FALSE, 0, SMTO_NORMAL, 20000, &answer);
    ASSERT_TRUE(r.Settled());
    EXPECT_TRUE(r.process.Running());
    EXPECT_TRUE(::IsWindowVisible(r.main));
}

} // namespace

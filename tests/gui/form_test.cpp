// Forms: the close request and its actions, the event loop's end, modal
// showing with its result, deferred release, and the error report.
#include "tests/gui/sample_form.h"
#include "tests/support/win_driver.h"

#include "gui/application.h"
#include "gui/dialogs.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace {

namespace qt = quillmor::testing;

using guitest::SampleForm;

class Forms : public ::testing::Test {
protected:
    void SetUp() override { gui::Application::Get().SetTitle("Quillmor"); }
    void TearDown() override {
        // A request to end that no loop used must not end the next test's loop.
        if (gui::Application::Get().Terminated()) gui::Application::Get().Run();
    }
};

// Every way of closing reaches the one close request; the action decides.
struct CloseCase {
    const char* name;
    UINT message;
    WPARAM wp;
    gui::CloseAction action;
    bool staysVisible;
};

const CloseCase kCloseCases[] = {
    {"close box / Alt+F4 (SC_CLOSE), action None", WM_SYSCOMMAND, SC_CLOSE, gui::CloseAction::None, true},
    {"WM_CLOSE, action None", WM_CLOSE, 0, gui::CloseAction::None, true},
    {"close box / Alt+F4 (SC_CLOSE), action Hide", WM_SYSCOMMAND, SC_CLOSE, gui::CloseAction::Hide, false},
    {"WM_CLOSE, action Hide", WM_CLOSE, 0, gui::CloseAction::Hide, false},
    {"WM_CLOSE, action Minimize", WM_CLOSE, 0, gui::CloseAction::Minimize, true},
};

TEST_F(Forms, EveryCloseRequestRunsTheHandlerOnceAndObeysTheAction) {
    for (const CloseCase& c : kCloseCases) {
        SCOPED_TRACE(c.name);
        SampleForm main; // the first form alive becomes the main form
        SampleForm other;
        ASSERT_EQ(gui::Application::Get().MainForm(), &main);
        for (SampleForm* f : {&main, &other}) {
            SCOPED_TRACE(f == &main ? "main form" : "other form");
            f->Show();
            int calls = 0;
            gui::CloseAction proposed = gui::CloseAction::None;
            f->onClose = [&](gui::CloseAction& a) {
                ++calls;
                proposed = a;
                a = c.action;
            };
            ::PostMessageA(f->Handle(), c.message, c.wp, 0);
            EXPECT_TRUE(qt::PumpUntil([&] { return calls > 0; }));
            qt::PumpQuietSpan();
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(proposed, gui::CloseAction::Hide) << "Hide is proposed";
            EXPECT_EQ(f->Visible(), c.staysVisible);
            bool ends = f == &main && c.action == gui::CloseAction::Hide;
            EXPECT_EQ(gui::Application::Get().Terminated(), ends) << "only the main form's close ends the loop";
            if (gui::Application::Get().Terminated()) gui::Application::Get().Run();
        }
    }
}

TEST_F(Forms, HidingTheMainFormEndsRun) {
    SampleForm form;
    form.Show();
    form.onClose = [](gui::CloseAction&) {};
    ::PostMessageA(form.Handle(), WM_CLOSE, 0, 0);
    gui::Application::Get().Run(); // returns because the main form closed
    EXPECT_FALSE(form.Visible());
}

TEST_F(Forms, RunReturnsAtOnceWhenTerminateCameFirst) {
    SampleForm form;
    form.Show();
    int closes = 0;
    form.onClose = [&](gui::CloseAction&) { ++closes; };
    gui::Application::Get().Terminate();
    gui::Application::Get().Run();
    EXPECT_EQ(closes, 0) << "the loop ends without a close request";
}

TEST_F(Forms, ActionNoneKeepsTheMainFormAndTheLoopRunning) {
    SampleForm form;
    form.Show();
    int closes = 0;
    form.onClose = [&](gui::CloseAction& a) {
        if (++closes == 1) a = gui::CloseAction::None;
    };
    ::PostMessageA(form.Handle(), WM_CLOSE, 0, 0); // refused
    ::PostMessageA(form.Handle(), WM_CLOSE, 0, 0); // accepted: ends Run
    gui::Application::Get().Run();
    EXPECT_EQ(closes, 2);
}

// A form that says when it is deleted.
struct Tracked : gui::Form {
    explicit Tracked(bool* deleted) : gui::Form(Args()), deleted_(deleted) {}
    ~Tracked() override { *deleted_ = true; }
    static gui::FormArgs Args() {
        gui::FormArgs a;
        a.caption = "About";
        a.clientWidth = 283;
        a.clientHeight = 160;
        a.border = gui::BorderStyle::Dialog;
        a.systemMenu = false;
        return a;
    }
    bool* deleted_;
};

TEST_F(Forms, ModalShowDisablesTheOthersAndReturnsTheResult) {
    SampleForm main;
    main.Show();
    bool deleted = false;
    auto* box = new Tracked(&deleted);
    auto ok = guitest::At<gui::BitButton::Args>(96, 120, 75, 25);
    ok.kind = gui::BitButton::Kind::Ok;
    gui::BitButton okButton(box, ok);
    bool mainWasDisabled = false;
    int closes = 0;
    box->onClose = [&](gui::CloseAction&) {
        ++closes;
        box->Release();
    };
    // While the box is up: the main form takes no input; Esc does nothing
    // (no cancel button); Enter clicks the default OK button.
    okButton.onClick = [&] { mainWasDisabled = !::IsWindowEnabled(main.Handle()); };
    ::PostMessageA(okButton.Handle(), WM_KEYDOWN, VK_ESCAPE, 1);
    ::PostMessageA(okButton.Handle(), WM_KEYDOWN, VK_RETURN, 1);
    int result = box->ShowModal();
    EXPECT_EQ(result, gui::mrOk);
    EXPECT_EQ(closes, 1) << "the close handler runs once when the modal result ends the show";
    EXPECT_TRUE(mainWasDisabled);
    EXPECT_TRUE(::IsWindowEnabled(main.Handle())) << "enabled again afterwards";
    EXPECT_FALSE(box->Visible());
    EXPECT_FALSE(deleted) << "released only when the loop handles the request";
    EXPECT_TRUE(qt::PumpUntil([&] { return deleted; }));
}

TEST_F(Forms, ClosingAModalFormGivesCancelAndActionNoneKeepsItUp) {
    SampleForm main;
    main.Show();
    bool deleted = false;
    Tracked box(&deleted);
    int closes = 0;
    box.onClose = [&](gui::CloseAction& a) {
        if (++closes == 1) a = gui::CloseAction::None;
    };
    ::PostMessageA(box.Handle(), WM_CLOSE, 0, 0);
    ::PostMessageA(box.Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(box.ShowModal(), gui::mrCancel);
    EXPECT_EQ(closes, 2);
}

TEST_F(Forms, ReleaseDeletesTheFormOnlyWhenTheLoopHandlesIt) {
    bool deleted = false;
    auto* f = new Tracked(&deleted);
    f->Show();
    f->Release();
    EXPECT_FALSE(deleted);
    EXPECT_TRUE(qt::PumpUntil([&] { return deleted; }));
}

TEST_F(Forms, EndOfSessionIsNotRefused) {
    SampleForm form;
    EXPECT_EQ(::SendMessageA(form.Handle(), WM_QUERYENDSESSION, 0, static_cast<LPARAM>(ENDSESSION_LOGOFF)), TRUE);
    int closes = 0;
    form.onClose = [&](gui::CloseAction&) { ++closes; };
    ::SendMessageA(form.Handle(), WM_ENDSESSION, FALSE, 0); // cancelled: the program goes on
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(::IsWindow(form.Handle()));
}

// The end of the session is the program's policy, handed to the form: the
// layer asks it and tells it, and decides nothing itself.
TEST_F(Forms, EndOfSessionAsksAndTellsTheProgramsHandlers) {
    struct Case {
        const char* name;
        int answer; // -1: no onQueryEndSession, else what it answers
        LRESULT query;
    } cases[] = {{"no handler: the session may end", -1, TRUE},
                 {"the handler lets it end", 1, TRUE},
                 {"the handler objects", 0, FALSE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleForm form;
        int asked = 0, ended = 0;
        if (c.answer >= 0)
            form.onQueryEndSession = [&] {
                ++asked;
                return c.answer == 1;
            };
        form.onEndSession = [&] { ++ended; };
        EXPECT_EQ(::SendMessageA(form.Handle(), WM_QUERYENDSESSION, 0, static_cast<LPARAM>(ENDSESSION_LOGOFF)), c.query);
        EXPECT_EQ(asked, c.answer >= 0 ? 1 : 0);
        ::SendMessageA(form.Handle(), WM_ENDSESSION, FALSE, 0);
        EXPECT_EQ(ended, 0) << "a cancelled end tells nothing";
        ::SendMessageA(form.Handle(), WM_ENDSESSION, TRUE, static_cast<LPARAM>(ENDSESSION_LOGOFF));
        EXPECT_EQ(ended, 1);
    }
}

TEST_F(Forms, SettingChangeReachesTheHandler) {
    SampleForm form;
    int calls = 0;
    form.onSettingChange = [&] { ++calls; };
    ::SendMessageA(form.Handle(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("intl"));
    EXPECT_EQ(calls, 1);
}

// Windows ends the session: a program whose policy is to end at once (the
// showcase's, as the main program's) ends without its close handler (which
// would ask its question).
TEST_F(Forms, EndOfSessionEndsTheProgramWithoutTheCloseHandler) {
    qt::Process showcase = qt::Process::Start(qt::ProgramFolder() + "gui_showcase.exe");
    HWND window = showcase.WaitForMainWindow("Sample");
    ASSERT_NE(window, nullptr);
    const auto deadline = static_cast<UINT>(qt::kDeadline.count());
    DWORD_PTR answer = 0;
    ASSERT_TRUE(::SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, deadline, &answer));
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE)) << "the program does not object";
    // The program ends while it handles the message: no answer comes back.
    ::SendMessageTimeoutA(window, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, deadline, &answer);
    EXPECT_TRUE(showcase.WaitForExit()) << "the program ended";
    EXPECT_EQ(qt::WaitForWindow({.className = "#32770", .caption = "Confirm"}, qt::kQuietSpan), nullptr)
        << "no question was asked";
}

// --- The error report -------------------------------------------------------

// Waits for the message box, reads it, and presses its OK button.
struct ReportWatcher {
    std::string caption, text;
    HICON icon = nullptr;
    std::jthread helper{[this] {
        HWND box = qt::WaitForWindow({.className = "#32770", .caption = "Quillmor"});
        if (!box) return;
        caption = qt::WindowText(box);
        text = qt::WindowText(::GetDlgItem(box, 0xFFFF));
        icon = qt::IconOf(box);
        ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    }};
};

TEST_F(Forms, FailureInAHandlerBecomesTheErrorReportAndTheProgramGoesOn) {
    SampleForm form;
    form.Show();
    int after = 0;
    form.refresh->onClick = [] { throw std::runtime_error("Cannot create file C:\\windows\\quillmor.ini"); };
    form.select->onClick = [&] { ++after; };
    ReportWatcher watcher;
    ::PostMessageA(form.refresh->Handle(), BM_CLICK, 0, 0); // a real click through the window procedure
    ::PostMessageA(form.select->Handle(), BM_CLICK, 0, 0);
    EXPECT_TRUE(qt::PumpUntil([&] { return after == 1; })) << "the next event is handled as usual";
    watcher.helper.join();
    EXPECT_EQ(watcher.caption, "Quillmor");
    EXPECT_EQ(watcher.text, "Cannot create file C:\\windows\\quillmor.ini.");
    EXPECT_EQ(watcher.icon, ::LoadIconA(nullptr, IDI_ERROR)) << "the error icon";
}

TEST_F(Forms, FailingCloseHandlerAbandonsTheClose) {
    SampleForm form;
    form.Show();
    int calls = 0;
    form.onClose = [&](gui::CloseAction&) {
        if (++calls == 1) throw std::runtime_error("Stream write error");
    };
    {
        ReportWatcher watcher;
        ::PostMessageA(form.Handle(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(qt::PumpUntil([&] { return calls == 1; }));
        watcher.helper.join();
        EXPECT_EQ(watcher.text, "Stream write error.");
    }
    qt::PumpQuietSpan();
    EXPECT_TRUE(form.Visible()) << "the window stays open";
    EXPECT_FALSE(gui::Application::Get().Terminated());
    form.Close(); // a later close asks again
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(form.Visible());
}

} // namespace

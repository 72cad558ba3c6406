// The confirmation box and the plain boxes, driven from a second thread as
// a user would answer them.
#include "sample_form.h"
#include "tests/support/win_driver.h"

#include "gui/application.h"
#include "gui/dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

namespace qt = quillmor::testing;

using guitest::SampleForm;

struct ConfirmSeen {
    bool found = false;
    std::string yes, no, text;
    HICON icon = nullptr;
    bool ownerDisabled = false;
};

// Waits for the box, reads it, then answers it with `answer`.
enum class Answer { Enter, Esc, CloseMessage, AltF4, TabThenEnter, ClickNo };

void AnswerConfirm(DWORD guiThread, HWND mainForm, Answer answer, ConfirmSeen& seen) {
    HWND box = qt::WaitForWindow({.className = "#32770", .caption = "Confirm"});
    if (!box) return;
    seen.found = true;
    seen.yes = qt::WindowText(::GetDlgItem(box, IDYES));
    seen.no = qt::WindowText(::GetDlgItem(box, IDNO));
    seen.text = qt::WindowText(::GetDlgItem(box, 0xFFFF));
    seen.icon = qt::IconOf(box);
    seen.ownerDisabled = !::IsWindowEnabled(mainForm);
    auto focus = [&] {
        GUITHREADINFO gi{};
        gi.cbSize = sizeof gi;
        ::GetGUIThreadInfo(guiThread, &gi);
        return gi.hwndFocus ? gi.hwndFocus : box;
    };
    // Let the box settle on its first focus before keys come.
    qt::WaitUntil([&] { return focus() == ::GetDlgItem(box, IDYES); });
    switch (answer) {
    case Answer::Enter:
        ::PostMessageA(focus(), WM_KEYDOWN, VK_RETURN, 1);
        break;
    case Answer::Esc:
        ::PostMessageA(focus(), WM_KEYDOWN, VK_ESCAPE, 1);
        break;
    case Answer::CloseMessage:
        ::PostMessageA(box, WM_CLOSE, 0, 0);
        break;
    case Answer::AltF4: // what Alt+F4 and the close box send
        ::PostMessageA(box, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case Answer::TabThenEnter: {
        ::PostMessageA(focus(), WM_KEYDOWN, VK_TAB, 1);
        qt::WaitUntil([&] { return focus() == ::GetDlgItem(box, IDNO); });
        ::PostMessageA(focus(), WM_KEYDOWN, VK_RETURN, 1);
        break;
    }
    case Answer::ClickNo:
        ::PostMessageA(::GetDlgItem(box, IDNO), BM_CLICK, 0, 0);
        break;
    }
}

struct ConfirmCase {
    const char* name;
    Answer answer;
    bool expected;
};

const ConfirmCase kConfirmCases[] = {
    {"Enter answers Yes (the default button)", Answer::Enter, true},
    {"Esc answers No", Answer::Esc, false},
    {"its close box answers as Yes", Answer::CloseMessage, true},
    {"Alt+F4 answers as Yes", Answer::AltF4, true},
    {"Enter on the focused No answers No", Answer::TabThenEnter, false},
    {"a click on No answers No", Answer::ClickNo, false},
};

TEST(Confirm, AnswersAsTheUserChose) {
    SampleForm main;
    main.Show();
    const DWORD guiThread = ::GetCurrentThreadId();
    for (const ConfirmCase& c : kConfirmCases) {
        SCOPED_TRACE(c.name);
        ConfirmSeen seen;
        std::jthread user([&] { AnswerConfirm(guiThread, main.Handle(), c.answer, seen); });
        bool result = gui::Confirm("Terminate this application?");
        user.join();
        ASSERT_TRUE(seen.found) << "a window captioned Confirm";
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(seen.text, "Terminate this application?");
        EXPECT_EQ(seen.yes, "&Yes");
        EXPECT_EQ(seen.no, "&No");
        EXPECT_EQ(seen.icon, ::LoadIconA(nullptr, IDI_QUESTION)) << "the question icon";
        EXPECT_TRUE(seen.ownerDisabled) << "the other windows take no input while it is open";
        EXPECT_TRUE(::IsWindowEnabled(main.Handle())) << "and take it again afterwards";
    }
}

// The plain boxes: caption and icon as the program's user meets them.
struct BoxCase {
    const char* name;
    void (*show)(const std::string&);
    const char* caption;
    LPCSTR icon; // null: no icon
};

const BoxCase kBoxCases[] = {
    {"plain message", &gui::ShowMessage, "Quillmor", nullptr},
    {"error box", &gui::ShowError, "Error", IDI_ERROR},
};

TEST(MessageBoxes, CaptionTextAndIcon) {
    gui::Application::Get().SetTitle("Quillmor");
    for (const BoxCase& c : kBoxCases) {
        SCOPED_TRACE(c.name);
        std::string text;
        HICON icon = nullptr;
        bool found = false;
        std::jthread user([&] {
            HWND box = qt::WaitForWindow({.className = "#32770", .caption = c.caption});
            if (!box) return;
            found = true;
            text = qt::WindowText(::GetDlgItem(box, 0xFFFF));
            icon = qt::IconOf(box);
            ::PostMessageA(box, WM_COMMAND, IDOK, 0);
        });
        c.show("C:\\db\\x.mdb does not exist.");
        user.join();
        ASSERT_TRUE(found);
        EXPECT_EQ(text, "C:\\db\\x.mdb does not exist.");
        EXPECT_EQ(icon, c.icon ? ::LoadIconA(nullptr, c.icon) : nullptr);
    }
}

} // namespace

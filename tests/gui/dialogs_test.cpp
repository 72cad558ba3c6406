// The confirmation box and the plain boxes, driven from a second thread as
// a user would answer them.
#include "tests/gui/sample_form.h"
#include "tests/support/win_driver.h"

#include "gui/application.h"
#include "gui/controls.h"
#include "gui/dialogs.h"
#include "gui/form.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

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

// Whose each box is: the main form's, or the modal form's over it, so that
// no box gets a taskbar button of its own or falls behind the window it
// belongs to; an owner given is taken as given.
struct OwnedBox {
    const char* name;
    const char* caption;
    int answer; // the command that closes it
    std::function<void(HWND owner)> show; // null owner: the default one
};

const OwnedBox kOwnedBoxes[] = {
    {"plain message", "Quillmor", IDOK,
     [](HWND o) { o ? gui::ShowMessage("Message", o) : gui::ShowMessage("Message"); }},
    {"error box", "Error", IDOK, [](HWND o) { o ? gui::ShowError("Failure", o) : gui::ShowError("Failure"); }},
    {"confirmation", "Confirm", IDYES,
     [](HWND o) { o ? (void)gui::Confirm("Sure?", o) : (void)gui::Confirm("Sure?"); }},
};

// Shows each box with `owner` (null: the default) and gives the owner of each.
std::vector<HWND> OwnersOfTheBoxes(HWND owner) {
    std::vector<HWND> owners(std::size(kOwnedBoxes), nullptr);
    {
        std::jthread user([&] {
            for (std::size_t i = 0; i < std::size(kOwnedBoxes); ++i) {
                HWND box = qt::WaitForWindow({.className = "#32770", .caption = kOwnedBoxes[i].caption});
                if (!box) return;
                owners[i] = ::GetWindow(box, GW_OWNER);
                ::PostMessageA(box, WM_COMMAND, static_cast<WPARAM>(kOwnedBoxes[i].answer), 0);
                qt::WaitUntil([&] { return !::IsWindow(box); });
            }
        });
        for (const OwnedBox& b : kOwnedBoxes) b.show(owner);
    }
    return owners;
}

// A form with one button, to open boxes from inside its modal showing.
struct BoxOpener : gui::Form {
    BoxOpener() : gui::Form(guitest::SampleFormArgs()), button(this, guitest::At<gui::BitButton::Args>(8, 8, 75, 25)) {}
    gui::BitButton button;
};

TEST(Boxes, BelongToTheMainFormOrTheModalFormOverIt) {
    auto& app = gui::Application::Get();
    app.SetTitle("Quillmor");
    app.SetMainForm(nullptr);
    EXPECT_EQ(app.BoxOwner(), nullptr) << "an owner before there is a main form";
    {
        SampleForm main;
        ASSERT_EQ(app.MainForm(), &main);
        main.Show();
        const std::vector<HWND> byMain(std::size(kOwnedBoxes), main.Handle());
        EXPECT_EQ(OwnersOfTheBoxes(nullptr), byMain) << "with no owner given";

        // A form made while the main form exists belongs to it; the boxes
        // opened while it is shown modally belong to it in turn.
        BoxOpener over;
        EXPECT_EQ(::GetWindow(over.Handle(), GW_OWNER), main.Handle());
        std::vector<HWND> fromModal;
        over.button.onClick = [&] {
            fromModal = OwnersOfTheBoxes(nullptr);
            over.SetModalResult(gui::mrOk);
        };
        {
            std::jthread clicker([&] {
                qt::WaitUntil([&] { return ::IsWindowVisible(over.Handle()) != FALSE; });
                ::PostMessageA(over.button.Handle(), BM_CLICK, 0, 0);
            });
            EXPECT_EQ(over.ShowModal(), gui::mrOk);
        }
        EXPECT_EQ(fromModal, std::vector<HWND>(std::size(kOwnedBoxes), over.Handle()));
        EXPECT_EQ(app.BoxOwner(), main.Handle()) << "the modal form's showing has ended";

        EXPECT_EQ(OwnersOfTheBoxes(over.Handle()), std::vector<HWND>(std::size(kOwnedBoxes), over.Handle()))
            << "with an owner given";
    }
    EXPECT_EQ(app.BoxOwner(), nullptr) << "an owner after the main form has gone";
    EXPECT_EQ(OwnersOfTheBoxes(nullptr), std::vector<HWND>(std::size(kOwnedBoxes), nullptr));
}

} // namespace

// Choosing a database with the open dialog: its settings, one dialog for the
// whole run, and what a chosen path does to the path box, the list and the bulb.
#include "tests/query_ui/query_fixture.h"

#include <dlgs.h>

#include <thread>

namespace qt = quillmor::testing;

namespace {

using qt::Rows;

// What the dialog showed when it opened, seen from a helper thread while the
// test's own thread is inside the modal dialog.
struct DialogSeen {
    bool appeared = false;
    std::string title;
    std::string fileName;              // the name it opened with
    std::vector<std::string> types;    // the file type list
    int typeSelected = -1;             // from 0
    bool readOnlyShown = true;
    bool resizable = false;
};

HWND FileNameBox(HWND dialog) {
    // The explorer-style dialog has a combo box with an edit; older ones an edit.
    if (HWND combo = ::GetDlgItem(dialog, cmb13)) {
        if (HWND edit = ::FindWindowExA(combo, nullptr, "Edit", nullptr)) return edit;
        return combo;
    }
    return ::GetDlgItem(dialog, edt1);
}

// Drives one showing of the dialog: records what it shows, then types
// `name` (unless empty) and presses Open, or presses Cancel.
class DialogHand {
public:
    DialogHand(std::string name, bool cancel) : name_(std::move(name)), cancel_(cancel) {
        thread_ = std::thread([this] { Run(); });
    }
    ~DialogHand() {
        if (thread_.joinable()) thread_.join();
    }
    DialogSeen Finish() {
        thread_.join();
        return seen_;
    }

private:
    void Run() {
        qt::WindowQuery q;
        q.className = "#32770";
        q.caption = "Select Database";
        q.processId = ::GetCurrentProcessId();
        HWND dialog = qt::WaitForWindow(q);
        if (!dialog) return;
        HWND box = nullptr;
        HWND types = nullptr;
        qt::WaitUntil([&] {
            box = FileNameBox(dialog);
            types = ::GetDlgItem(dialog, cmb1);
            return box && types && ::SendMessageA(types, CB_GETCOUNT, 0, 0) > 0;
        });
        seen_.appeared = true;
        seen_.title = qt::WindowText(dialog);
        seen_.fileName = qt::WindowText(box);
        const auto count = ::SendMessageA(types, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            char text[256] = {};
            ::SendMessageA(types, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            seen_.types.push_back(text);
        }
        seen_.typeSelected = static_cast<int>(::SendMessageA(types, CB_GETCURSEL, 0, 0));
        HWND readOnly = ::GetDlgItem(dialog, chx1);
        seen_.readOnlyShown = readOnly && ::IsWindowVisible(readOnly);
        seen_.resizable = (::GetWindowLongA(dialog, GWL_STYLE) & WS_THICKFRAME) != 0;
        if (cancel_) {
            ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        if (!name_.empty()) ::SendMessageA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name_.c_str()));
        ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    }

    std::string name_;
    bool cancel_;
    DialogSeen seen_;
    std::thread thread_;
};

class OpenDialog : public qt::QueryForm {
protected:
    // Opens the dialog with the select button and chooses `name` in it.
    DialogSeen Choose(const std::string& name, bool cancel = false) {
        DialogHand hand(name, cancel);
        Press(form_->selbtn);
        return hand.Finish();
    }
    void LitQuery() {
        lib_.SetNames({"A", "B"});
        lib_.SetResult(2);
        form_->Edit1.SetText(database_);
        Press(form_->but2);
        ASSERT_EQ(ListRows().size(), 2u);
    }
};

TEST_F(OpenDialog, OpensWithItsSettings) {
    const DialogSeen seen = Choose("", /*cancel=*/true);
    ASSERT_TRUE(seen.appeared);
    EXPECT_EQ(seen.title, "Select Database");
    EXPECT_EQ(seen.types, (std::vector<std::string>{"MS Access DB (*.mdb)", "All Files (*.*)"}));
    EXPECT_EQ(seen.typeSelected, 0);
    EXPECT_FALSE(seen.readOnlyShown);
    EXPECT_TRUE(seen.resizable);
    EXPECT_EQ(seen.fileName, "");
    EXPECT_EQ(form_->Edit1.Text(), "");
}

TEST_F(OpenDialog, AChosenFileGoesIntoThePathBoxAndRunsNoQuery) {
    ASSERT_TRUE(Choose(database_).appeared);
    EXPECT_EQ(form_->Edit1.Text(), database_);
    EXPECT_EQ(form_->SelectedFile, database_);
    EXPECT_EQ(lib_.Calls(), 0);
    EXPECT_EQ(LitCount(), 0);
}

TEST_F(OpenDialog, OneDialogServesTheRunAndACancelChangesNothing) {
    ASSERT_TRUE(Choose(database_).appeared);
    form_->Edit1.SetText("typed meanwhile");
    // Opens on the name chosen last; cancelled, it leaves the box alone.
    DialogSeen seen = Choose("", /*cancel=*/true);
    EXPECT_EQ(seen.fileName.substr(seen.fileName.rfind('\\') + 1), "sample.mdb");
    EXPECT_EQ(form_->Edit1.Text(), "typed meanwhile");
    // ... and the next opening still shows the name chosen last.
    seen = Choose("", /*cancel=*/true);
    EXPECT_EQ(seen.fileName.substr(seen.fileName.rfind('\\') + 1), "sample.mdb");
}

TEST_F(OpenDialog, TheFileMenuOpensTheSameDialog) {
    DialogHand hand(database_, false);
    form_->Open1Click(form_->Open1);
    ASSERT_TRUE(hand.Finish().appeared);
    EXPECT_EQ(form_->Edit1.Text(), database_);
}

TEST_F(OpenDialog, ThePathAlreadyInTheBoxChangesNothing) {
    LitQuery();
    ASSERT_TRUE(Choose(database_).appeared);
    EXPECT_EQ(ListRows().size(), 2u);
    EXPECT_EQ(LitCount(), 1);
    EXPECT_EQ(form_->Option, 2);
}

TEST_F(OpenDialog, APathDifferingOnlyInLetterCaseClearsTheListAndTheBulb) {
    LitQuery();
    const std::string folder = database_.substr(0, database_.rfind('\\'));
    const std::string label = form_->Label1.Text();
    ASSERT_TRUE(Choose(folder + "\\SAMPLE.mdb").appeared);
    EXPECT_EQ(form_->Edit1.Text(), folder + "\\SAMPLE.mdb");
    EXPECT_TRUE(ListRows().empty());
    EXPECT_EQ(LitCount(), 0);
    EXPECT_EQ(form_->Label1.Text(), label);
}

} // namespace

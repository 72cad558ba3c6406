// The file-open dialog object: what it remembers between openings and what
// a cancel leaves alone.
#include "tests/support/win_driver.h"

#include "gui/application.h"
#include "gui/dialogs.h"
#include "gui/handles.h"

#include <commdlg.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

namespace qt = quillmor::testing;

// Filled by the helper thread from the dialog's controls as they stood when it opened; the test
// reads it only after joining.
struct Seen {
    bool found = false;
    std::string fileName; // what the name box showed on opening
    int filterIndex = -1; // the file type selected on opening, from 1
    std::string filterText;
};

enum class Choice { Name, NameAndSecondType, Cancel };

// Runs on a second thread because Execute blocks the test thread inside the modal dialog. It finds
// the dialog by class and title and reads the type list (cmb1) and the name box. It then cancels,
// or types a name into cmb13 and posts OK. If no dialog appears, it returns with found still
// false.
void UseDialog(Choice choice, const std::string& name, Seen& seen) {
    HWND dlg = qt::WaitForWindow({.className = "#32770", .caption = "Select Database"});
    if (!dlg) return;
    seen.found = true;
    HWND types = ::GetDlgItem(dlg, cmb1);
    // The dialog fills itself in after it shows: wait for the type list.
    qt::WaitUntil([&] { return ::SendMessageA(types, CB_GETCOUNT, 0, 0) > 0; });
    // The combo index counts from 0 and the filter index from 1, so the first type reads as 1.
    seen.filterIndex = static_cast<int>(::SendMessageA(types, CB_GETCURSEL, 0, 0)) + 1;
    char buf[MAX_PATH] = {};
    ::SendMessageA(types, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(buf));
    seen.filterText = buf;
    // Clearing the buffer means a failed CDM_GETSPEC gives an empty name instead of leftover type
    // text.
    buf[0] = 0;
    ::SendMessageA(dlg, CDM_GETSPEC, sizeof buf, reinterpret_cast<LPARAM>(buf));
    seen.fileName = buf;
    switch (choice) {
    case Choice::Cancel:
        ::PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
        return;
    case Choice::NameAndSecondType:
        // What the list sends when the user picks an entry.
        ::SendMessageA(types, CB_SETCURSEL, 1, 0);
        ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELENDOK), reinterpret_cast<LPARAM>(types));
        ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
        [[fallthrough]];
    case Choice::Name:
        ::SendMessageA(dlg, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(name.c_str()));
        ::PostMessageA(dlg, WM_COMMAND, IDOK, 0);
        return;
    }
}

// One dialog object is opened five times, and each step's expectations depend on the step before.
// On opening, the name box shows only the file part of the last accepted name, and the type chosen
// last is still selected after later cancels.
TEST(OpenDialog, RemembersTheLastChoiceAndACancelChangesNothing) {
    gui::OpenDialog::Args args;
    args.title = "Select Database";
    args.filter = "MS Access DB (*.mdb)|*.mdb|All Files (*.*)|*.*";
    args.defaultExt = "mdb";
    gui::OpenDialog dialog(args);
    const std::string folder = qt::ScratchDir();
    // The file exists, so every platform takes the typed name with the default extension.
    gui::UniqueFile sales(::CreateFileA((folder + "\\sales.mdb").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(sales);
    // Closes the file so that only its existence matters when the dialog checks the typed name.
    sales.reset();

    struct Step {
        const char* name;
        Choice choice;
        std::string typed;
        bool result;
        std::string shownName; // in the name box on opening
        int shownType;
        std::string fileAfter;
    } steps[] = {
        {"first opening; a name without extension takes .mdb", Choice::Name, folder + "\\sales", true, "", 1,
         folder + "\\sales.mdb"},
        {"cancelled: neither the name nor the type changes", Choice::Cancel, "", false, "sales.mdb", 1,
         folder + "\\sales.mdb"},
        {"second file type chosen", Choice::NameAndSecondType, folder + "\\stock.mdb", true, "sales.mdb", 1,
         folder + "\\stock.mdb"},
        {"the type chosen last is selected again", Choice::Cancel, "", false, "stock.mdb", 2,
         folder + "\\stock.mdb"},
        {"a cancel after it changed nothing either", Choice::Cancel, "", false, "stock.mdb", 2,
         folder + "\\stock.mdb"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        Seen seen;
        // Started before Execute, since Execute does not return until the helper has closed the
        // dialog.
        std::jthread user([&] { UseDialog(s.choice, s.typed, seen); });
        bool result = dialog.Execute(nullptr);
        // Joined before checking, so every field of seen is written.
        user.join();
        ASSERT_TRUE(seen.found) << "a dialog titled Select Database";
        EXPECT_EQ(result, s.result);
        EXPECT_EQ(seen.filterText, "MS Access DB (*.mdb)");
        EXPECT_EQ(seen.fileName, s.shownName);
        EXPECT_EQ(seen.filterIndex, s.shownType);
        // A cancel leaves FileName() unchanged: steps 2, 4 and 5 expect the path of the last
        // accepted step.
        EXPECT_EQ(dialog.FileName(), s.fileAfter);
    }
}

} // namespace

// The recent-database history as a user meets it in the main window: the
// history file read at start-up, the File menu's history block, choosing and
// clearing entries, queries moving paths to the top, and the file written at
// a confirmed close, also when that write fails.
//
// The window runs in the test's own process with a Windows directory of the
// test's own holding the test double of msldbusr.dll; two copies of the
// program run as two mainform_host.exe processes.
#include "app/ldb.h"
#include "gui/application.h"
#include "tests/doubles/double_api.h"
#include "tests/support/mainform_support.h"
#include "tests/support/win_driver.h"
#include "win/unique_handle.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qt = quillmor::testing;
using namespace std::string_literals;

namespace {

using Lines = std::vector<std::string>;


bool BoxOpen() {
    qt::WindowQuery q;
    q.className = "#32770";
    q.processId = ::GetCurrentProcessId();
    return !qt::FindWindows(q).empty();
}

// The File menu as Windows holds it: each item's text, "-" for a separator.
Lines FileMenu(HWND form) {
    Lines items;
    HMENU file = ::GetSubMenu(::GetMenu(form), 0);
    const int n = ::GetMenuItemCount(file);
    for (int i = 0; i < n; ++i) {
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE;
        ::GetMenuItemInfoA(file, static_cast<UINT>(i), TRUE, &info);
        if (info.fType & MFT_SEPARATOR) {
            items.push_back("-");
            continue;
        }
        char text[1024] = {};
        ::GetMenuStringA(file, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        items.push_back(text);
    }
    return items;
}

const Lines kFixedItems = {"&Select Database", "E&xit\tAlt+X"};

Lines FixedItemsAnd(const Lines& block) {
    Lines all = kFixedItems;
    all.insert(all.end(), block.begin(), block.end());
    return all;
}

// The File menu that a history of these entries must give.
Lines MenuOf(const Lines& entries) {
    if (entries.empty()) return kFixedItems;
    Lines block = {"C&lear History", "-"};
    for (std::size_t i = 0; i < entries.size(); ++i) block.push_back("&" + std::to_string(i) + " " + entries[i]);
    return FixedItemsAnd(block);
}

std::string Crlf(const Lines& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    return text;
}

std::string Joined(const std::vector<qt::SeenDialog>& boxes) {
    std::string s;
    for (const auto& b : boxes) s += "[" + b.caption + ": " + b.text + "] ";
    return s;
}

// "Z:\a\b" as the Unix path "/a/b"; empty for a path outside the Z: drive.
std::string UnixPath(const std::string& windowsPath) {
    if (windowsPath.rfind("Z:\\", 0) != 0) return {};
    std::string p = windowsPath.substr(2);
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

// Runs a shell command outside Wine (Wine starts Unix programs, but gives no
// handle to wait on) and waits until it has finished.
bool RunUnix(const std::string& command) {
    static int counter = 0;
    const std::string marker = qt::ScratchDir() + "\\unix-done-" + std::to_string(::GetCurrentProcessId()) +
                               "-" + std::to_string(++counter);
    const std::string unixMarker = UnixPath(marker);
    if (unixMarker.empty()) return false;
    std::string cmd = "sh -c \"" + command + " && : > '" + unixMarker + "'\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessA("Z:\\bin\\sh", cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    const quillmor::win::UniqueKernelHandle thread(pi.hThread), process(pi.hProcess);
    const bool done = qt::WaitUntil([&] { return qt::PathExists(marker); });
    ::DeleteFileA(marker.c_str());
    return done;
}

// A main window whose Windows directory is a folder of the test's own, with
// the double of the library and a folder of database files beside it.
class HistoryWindow : public ::testing::Test {
protected:
    void SetUp() override {
        qt::InitializeApplicationOnce();
        dir_ = qt::NewFolder("win");
        ini_ = dir_ + "\\quillmor.ini";
        db_ = qt::NewFolder("db");
        ASSERT_TRUE(qt::CopyDouble("getusers", dir_));
    }

    void TearDown() override {
        Discard();
        ::SetFileAttributesA(ini_.c_str(), FILE_ATTRIBUTE_NORMAL);
    }

    // Destroys the window, closed or not; a window that was not closed writes nothing.
    void Discard() {
        form_.reset();
        gui::Application& app = gui::Application::Get();
        app.SetMainForm(nullptr);
        if (app.Terminated()) app.Run(); // uses up the request of a completed close
    }

    // Every box, error reports included, belongs to the main window.
    std::vector<qt::SeenDialog> OwnedByTheWindow(std::vector<qt::SeenDialog> seen) const {
        for (const auto& box : seen)
            EXPECT_EQ(box.owner, form_ ? form_->Handle() : nullptr) << box.caption << ": " << box.text;
        return seen;
    }

    // Starts the window; gives the boxes it showed on the way (each answered OK).
    std::vector<qt::SeenDialog> Start() {
        Discard();
        qt::DialogDriver boxes({}, "OK");
        form_ = std::make_unique<Tmainform>(qt::WindowsDirectoryOptions(dir_));
        // The boxes shown by the constructor are gone by now.
        return OwnedByTheWindow(boxes.Finish(std::chrono::milliseconds(0)));
    }

    void StartQuietly() {
        for (const auto& box : Start()) ADD_FAILURE() << "box at start-up: " << box.caption << ": " << box.text;
    }

    // A database file that exists.
    std::string Database(const std::string& name) {
        const std::string path = db_ + "\\" + name;
        if (!qt::PathExists(path)) qt::WriteFile(path, "");
        return path;
    }

    template <typename F>
    F DoubleExport(const char* name) {
        return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(form_->DLLHandle.get(), name)));
    }

    void SetAnswer(int32_t result, const std::vector<const char*>& names) {
        auto set = DoubleExport<TDouble_SetAnswer>("Double_SetAnswer");
        ASSERT_NE(set, nullptr);
        set(result, static_cast<int32_t>(names.size()), names.data());
    }

    int32_t Calls() {
        auto count = DoubleExport<TDouble_CallCount>("Double_CallCount");
        return count ? count() : -1;
    }

    // Types `path` into the path box and presses an option button; gives the
    // boxes the query showed (each answered OK).
    std::vector<qt::SeenDialog> Query(const std::string& path, gui::BitButton* button = nullptr) {
        if (!button) button = &form_->but1;
        ::SetWindowTextA(form_->Edit1.Handle(), path.c_str());
        const int32_t before = Calls();
        qt::DialogDriver boxes({}, "OK");
        qt::ClickButton(button->Handle());
        EXPECT_TRUE(qt::PumpUntil([&] { return Calls() > before || (!boxes.Seen().empty() && !BoxOpen()); }))
            << "the query of " << path << " did not end";
        return OwnedByTheWindow(boxes.Finish(std::chrono::milliseconds(0)));
    }

    // Chooses File-menu item `index` as a click on it does.
    void Choose(int index) {
        HMENU file = ::GetSubMenu(::GetMenu(form_->Handle()), 0);
        const UINT id = ::GetMenuItemID(file, index);
        ASSERT_NE(id, static_cast<UINT>(-1)) << "no command at File-menu index " << index;
        ::PostMessageA(form_->Handle(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
        qt::PumpUntil([] { return true; });
    }

    // A close request answered "&Yes"; gives every box shown, the question
    // included. Ends once the window has closed or the boxes are answered.
    std::vector<qt::SeenDialog> ConfirmedClose() {
        qt::DialogDriver boxes({{"Confirm", "&Yes"}}, "OK");
        ::PostMessageA(form_->Handle(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(qt::PumpUntil([&] { return form_->Released() || (boxes.Seen().size() >= 2 && !BoxOpen()); }))
            << "the close did not end; boxes: " << Joined(boxes.Seen());
        return OwnedByTheWindow(boxes.Finish(std::chrono::milliseconds(0)));
    }

    Lines Entries() const { return form_->History ? form_->History->entries() : Lines{"<no History>"}; }

    std::string dir_, ini_, db_;
    std::unique_ptr<Tmainform> form_;
};

// --- The menu block from the file read at start-up --------------------------

struct MenuCase {
    const char* name;
    std::string file;
    Lines menu;          // after the two fixed items
    std::string written; // the file after a confirmed close
};

const MenuCase kMenuCases[] = {
    {"EmptyFile", "", {}, ""},
    {"OneEntry", "C:\\db\\sales.mdb\r\n", {"C&lear History", "-", "&0 C:\\db\\sales.mdb"}, "C:\\db\\sales.mdb\r\n"},
    {"LineFeedsOnlyNoLastBreak",
     "\\\\srv\\a.mdb\nb.mdb\nC:\\c d\\e.mdb",
     {"C&lear History", "-", "&0 \\\\srv\\a.mdb", "&1 b.mdb", "&2 C:\\c d\\e.mdb"},
     "\\\\srv\\a.mdb\r\nb.mdb\r\nC:\\c d\\e.mdb\r\n"},
    {"CarriageReturnsOnly", "a.mdb\rb.mdb\r", {"C&lear History", "-", "&0 a.mdb", "&1 b.mdb"}, "a.mdb\r\nb.mdb\r\n"},
    {"AmpersandKeptInCaption", "C:\\R&D\\x.mdb\r\n", {"C&lear History", "-", "&0 C:\\R&D\\x.mdb"},
     "C:\\R&D\\x.mdb\r\n"},
    {"EmptyLineGivesBareCaption", "\r\nb.mdb\r\n", {"C&lear History", "-", "&0 ", "&1 b.mdb"}, "\r\nb.mdb\r\n"},
    {"LineFeedThenCarriageReturnAddsAnEmptyLine", "a.mdb\n\rb.mdb", {"C&lear History", "-", "&0 a.mdb", "&1 ", "&2 b.mdb"},
     "a.mdb\r\n\r\nb.mdb\r\n"},
    {"BlanksAndDuplicatesKept", "  a.mdb \r\n  a.mdb \r\n", {"C&lear History", "-", "&0   a.mdb ", "&1   a.mdb "},
     "  a.mdb \r\n  a.mdb \r\n"},
    {"ZeroByteEndsTheText", "a.mdb\r\nb.mdb\0c.mdb\r\n"s,
     {"C&lear History", "-", "&0 a.mdb", "&1 b.mdb"}, "a.mdb\r\nb.mdb\r\n"},
    {"TenEntriesDigitsZeroToNine",
     "p0\r\np1\r\np2\r\np3\r\np4\r\np5\r\np6\r\np7\r\np8\r\np9\r\n",
     {"C&lear History", "-", "&0 p0", "&1 p1", "&2 p2", "&3 p3", "&4 p4", "&5 p5", "&6 p6", "&7 p7", "&8 p8",
      "&9 p9"},
     "p0\r\np1\r\np2\r\np3\r\np4\r\np5\r\np6\r\np7\r\np8\r\np9\r\n"},
    // A hand-edited file of more lines is cut to its first ten on reading.
    {"TwelveLinesCutToTheFirstTen",
     "p0\r\np1\r\np2\r\np3\r\np4\r\np5\r\np6\r\np7\r\np8\r\np9\r\np10\r\np11\r\n",
     {"C&lear History", "-", "&0 p0", "&1 p1", "&2 p2", "&3 p3", "&4 p4", "&5 p5", "&6 p6", "&7 p7", "&8 p8",
      "&9 p9"},
     "p0\r\np1\r\np2\r\np3\r\np4\r\np5\r\np6\r\np7\r\np8\r\np9\r\n"},
};

TEST_F(HistoryWindow, MenuBlockFromTheFileReadAtStartUp) {
    for (const MenuCase& c : kMenuCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(qt::WriteFile(ini_, c.file));
        StartQuietly();
        EXPECT_EQ(FileMenu(form_->Handle()), FixedItemsAnd(c.menu));
        EXPECT_EQ(form_->BaseMenuIndex, 1);
        ConfirmedClose();
        EXPECT_TRUE(form_->Released());
        EXPECT_EQ(qt::ReadFile(ini_), c.written);
        Discard();
    }
}

TEST_F(HistoryWindow, NoHistoryFileGivesNoBlockAndTheFirstCloseCreatesIt) {
    StartQuietly();
    EXPECT_EQ(FileMenu(form_->Handle()), kFixedItems);
    EXPECT_FALSE(qt::PathExists(ini_));
    const auto boxes = ConfirmedClose();
    EXPECT_TRUE(form_->Released()) << Joined(boxes);
    ASSERT_TRUE(qt::PathExists(ini_));
    EXPECT_EQ(qt::ReadFile(ini_), "");
}

TEST_F(HistoryWindow, DirectoryOfThatNameIsNoHistoryFile) {
    ASSERT_TRUE(::CreateDirectoryA(ini_.c_str(), nullptr));
    StartQuietly();
    EXPECT_EQ(FileMenu(form_->Handle()), kFixedItems);

    // Nor can the history be written over it: the close is abandoned.
    const std::string a = Database("a.mdb");
    Query(a);
    auto boxes = ConfirmedClose();
    ASSERT_EQ(boxes.size(), 2u) << Joined(boxes);
    EXPECT_EQ(boxes[1].caption, "Quillmor");
    EXPECT_EQ(boxes[1].text, "Cannot create file " + ini_ + ".");
    EXPECT_FALSE(form_->Released());
    EXPECT_TRUE(::IsWindowVisible(form_->Handle()));
    EXPECT_EQ(Entries(), Lines{a});

    // Once the folder is gone the next close asks again and writes.
    ASSERT_TRUE(::RemoveDirectoryA(ini_.c_str()));
    boxes = ConfirmedClose();
    EXPECT_TRUE(form_->Released()) << Joined(boxes);
    EXPECT_EQ(qt::ReadFile(ini_), a + "\r\n");
}

TEST_F(HistoryWindow, FileThatCannotBeOpenedIsReportedAndStartUpGoesOn) {
    ASSERT_TRUE(qt::WriteFile(ini_, "C:\\kept.mdb\r\n"));
    // Held open by another with no sharing at all.
    quillmor::win::UniqueFile held(::CreateFileA(ini_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    const auto boxes = Start();
    held.reset();

    ASSERT_EQ(boxes.size(), 1u) << Joined(boxes);
    EXPECT_EQ(boxes[0].caption, "Quillmor");
    EXPECT_EQ(boxes[0].text, "Cannot open file " + ini_ + ".");
    EXPECT_EQ(boxes[0].buttons, Lines{"OK"});
    ASSERT_NE(form_, nullptr);
    EXPECT_TRUE(::IsWindowVisible(form_->Handle()));
    EXPECT_FALSE(gui::Application::Get().Terminated());
    EXPECT_EQ(FileMenu(form_->Handle()), kFixedItems);
    EXPECT_EQ(Entries(), Lines{});

    // The history of this run is written over the file at the close.
    const std::string a = Database("a.mdb");
    Query(a);
    ConfirmedClose();
    EXPECT_TRUE(form_->Released());
    EXPECT_EQ(qt::ReadFile(ini_), a + "\r\n");
}

// --- Choosing and clearing ------------------------------------------------------

TEST_F(HistoryWindow, ChoosingAnEntryFillsThePathBoxAndKeepsTheOrder) {
    const std::string a = Database("a.mdb");
    const std::string amp = Database("R&D.mdb");
    ASSERT_TRUE(qt::WriteFile(ini_, Crlf({a, amp, ""})));
    StartQuietly();
    const Lines menu = FileMenu(form_->Handle());
    ASSERT_EQ(menu, MenuOf({a, amp, ""}));

    // A lit bulb and an answer in the list.
    const char* names[] = {"PC1", "PC2"};
    SetAnswer(2, {names[0], names[1]});
    Query(a);
    ASSERT_TRUE(form_->OptionSelected);
    ASSERT_FALSE(qt::ListViewRows(form_->ListView1.Handle(), 2).empty());

    struct Step {
        const char* name;
        int index;          // File-menu index chosen
        std::string box;    // the path box after it
        bool lit;           // the bulb still lit
    };
    const Step steps[] = {
        {"SamePathLeavesTheBulbLit", 4, a, true},
        {"PathWithAmpersandComesBackWhole", 5, amp, false},
        {"EmptyEntryEmptiesThePathBox", 6, "", false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        Choose(s.index);
        EXPECT_EQ(form_->Edit1.Text(), s.box);
        EXPECT_EQ(form_->SelectedFile, s.box);
        EXPECT_EQ(form_->OptionSelected, s.lit);
        EXPECT_EQ(qt::ListViewRows(form_->ListView1.Handle(), 2).empty(), !s.lit);
        EXPECT_EQ(FileMenu(form_->Handle()), menu);
        EXPECT_EQ(Entries(), (Lines{a, amp, ""}));
    }
}

TEST_F(HistoryWindow, DigitIsTheAccessKeyOfAnEntry) {
    ASSERT_TRUE(qt::WriteFile(ini_, Crlf({"C:\\zero.mdb", "C:\\one.mdb", "C:\\two.mdb"})));
    StartQuietly();
    ASSERT_TRUE(qt::BringToFront(form_->Handle()));
    // Alt+F opens the File menu; inside it the digit alone chooses the entry.
    std::thread typist([] {
        qt::TypeKeys({VK_MENU}, 'F');
        qt::WindowQuery q;
        q.className = "#32768"; // an open menu
        if (qt::WaitForWindow(q)) qt::TypeKeys({}, '2');
    });
    EXPECT_TRUE(qt::PumpUntil([&] { return form_->Edit1.Text() == "C:\\two.mdb"; }))
        << "the path box holds \"" << form_->Edit1.Text() << "\"";
    typist.join();
}

TEST_F(HistoryWindow, ClearHistoryThenCloseGivesAnEmptyFile) {
    ASSERT_TRUE(qt::WriteFile(ini_, Crlf({"C:\\a.mdb", "C:\\b.mdb"})));
    StartQuietly();
    Choose(2); // "C&lear History"
    EXPECT_EQ(FileMenu(form_->Handle()), kFixedItems);
    EXPECT_EQ(Entries(), Lines{});
    // The file keeps its content until the close.
    EXPECT_EQ(qt::ReadFile(ini_), Crlf({"C:\\a.mdb", "C:\\b.mdb"}));

    ConfirmedClose();
    ASSERT_TRUE(form_->Released());
    EXPECT_TRUE(qt::PathExists(ini_));
    EXPECT_EQ(qt::ReadFile(ini_), "");

    StartQuietly();
    EXPECT_EQ(FileMenu(form_->Handle()), kFixedItems);
}

TEST_F(HistoryWindow, RefreshAfterClearingMakesThePathTheOnlyEntry) {
    const std::string a = Database("a.mdb");
    ASSERT_TRUE(qt::WriteFile(ini_, Crlf({"C:\\old.mdb", a})));
    StartQuietly();
    Query(a);
    ASSERT_EQ(Entries(), (Lines{a, "C:\\old.mdb"}));
    Choose(2);
    ASSERT_EQ(Entries(), Lines{});
    const int32_t before = Calls();
    qt::ClickButton(form_->BitBtn1.Handle());
    ASSERT_TRUE(qt::PumpUntil([&] { return Calls() > before; }));
    EXPECT_EQ(Entries(), Lines{a});
    EXPECT_EQ(FileMenu(form_->Handle()), MenuOf({a}));
}

// --- Queries ---------------------------------------------------------------------

struct QueryCase {
    const char* name;
    Lines file;      // the history file at start-up; "%D" is the database folder
    Lines queries;   // paths typed, in turn; a name without "%D" does not exist
    int32_t answer;  // the library's answer to every query
    Lines expected;  // the history afterwards
};

const QueryCase kQueryCases[] = {
    {"SameDatabaseTwiceGivesOneEntry", {"C:\\x.mdb"}, {"%D\\a.mdb", "%D\\a.mdb"}, 0, {"%D\\a.mdb", "C:\\x.mdb"}},
    {"KnownPathMovesToTheTop", {"C:\\x.mdb", "%D\\a.mdb", "C:\\y.mdb"}, {"%D\\a.mdb"}, 0,
     {"%D\\a.mdb", "C:\\x.mdb", "C:\\y.mdb"}},
    {"OtherLetterCaseTakesTheNewSpelling", {"%D\\a.mdb", "C:\\x.mdb"}, {"%D\\A.MDB"}, 0,
     {"%D\\A.MDB", "C:\\x.mdb"}},
    // Letter case by the rules of the user's locale, beyond ASCII: a-umlaut (E4) and A-umlaut (C4).
    {"OtherLetterCaseBeyondAscii", {"%D\\\xE4rger.mdb"}, {"%D\\\xC4RGER.MDB"}, 0, {"%D\\\xC4RGER.MDB"}},
    {"EleventhPushesTheOldestOut",
     {"%D\\1.mdb", "%D\\2.mdb", "%D\\3.mdb", "%D\\4.mdb", "%D\\5.mdb", "%D\\6.mdb", "%D\\7.mdb", "%D\\8.mdb",
      "%D\\9.mdb", "%D\\10.mdb"},
     {"%D\\11.mdb"},
     0,
     {"%D\\11.mdb", "%D\\1.mdb", "%D\\2.mdb", "%D\\3.mdb", "%D\\4.mdb", "%D\\5.mdb", "%D\\6.mdb", "%D\\7.mdb",
      "%D\\8.mdb", "%D\\9.mdb"}},
    {"MissingFileLeavesTheHistory", {"C:\\x.mdb"}, {"missing.mdb"}, 0, {"C:\\x.mdb"}},
    {"EmptyPathBoxLeavesTheHistory", {"C:\\x.mdb"}, {""}, 0, {"C:\\x.mdb"}},
    {"LibraryErrorStillPutsThePathAtTheTop", {"C:\\x.mdb"}, {"%D\\a.mdb"}, -1, {"%D\\a.mdb", "C:\\x.mdb"}},
    {"TwoSpellingsOfOneFileStayTwo", {}, {"%D\\a.mdb", "%D\\.\\a.mdb"}, 0, {"%D\\.\\a.mdb", "%D\\a.mdb"}},
};

TEST_F(HistoryWindow, QueriesMovePathsToTheTop) {
    for (const QueryCase& c : kQueryCases) {
        SCOPED_TRACE(c.name);
        const std::string db = qt::NewFolder("q");
        auto expand = [&](std::string s) {
            for (auto at = s.find("%D"); at != std::string::npos; at = s.find("%D")) s.replace(at, 2, db);
            return s;
        };
        Lines file, expected;
        for (const auto& l : c.file) file.push_back(expand(l));
        for (const auto& l : c.expected) expected.push_back(expand(l));
        ASSERT_TRUE(qt::WriteFile(ini_, Crlf(file)));
        StartQuietly();
        SetAnswer(c.answer, {});
        for (const auto& q : c.queries) {
            const std::string path = expand(q);
            if (q.find("%D") != std::string::npos) qt::WriteFile(path, "");
            Query(path);
        }
        EXPECT_EQ(Entries(), expected);
        EXPECT_EQ(FileMenu(form_->Handle()), MenuOf(expected));
        // Nothing is written before the close.
        EXPECT_EQ(qt::ReadFile(ini_), Crlf(file));
        ConfirmedClose();
        EXPECT_TRUE(form_->Released());
        EXPECT_EQ(qt::ReadFile(ini_), Crlf(expected));
        Discard();
    }
}

// --- Failed writes at the close -----------------------------------------------------

TEST_F(HistoryWindow, ReadOnlyFileAbandonsEveryCloseAndKeepsTheHistory) {
    const std::string a = Database("a.mdb");
    ASSERT_TRUE(qt::WriteFile(ini_, Crlf({"C:\\x.mdb"})));
    ASSERT_TRUE(::SetFileAttributesA(ini_.c_str(), FILE_ATTRIBUTE_READONLY));
    StartQuietly();
    Query(a);
    const Lines kept = {a, "C:\\x.mdb"};

    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE("close " + std::to_string(attempt));
        const auto boxes = ConfirmedClose();
        ASSERT_EQ(boxes.size(), 2u) << Joined(boxes);
        EXPECT_EQ(boxes[0].caption, "Confirm");
        EXPECT_EQ(boxes[0].text, "Terminate this application?");
        EXPECT_EQ(boxes[1].caption, "Quillmor");
        EXPECT_EQ(boxes[1].text, "Cannot create file " + ini_ + ".");
        EXPECT_FALSE(form_->Released());
        EXPECT_TRUE(::IsWindowVisible(form_->Handle()));
        EXPECT_FALSE(gui::Application::Get().Terminated());
        EXPECT_EQ(Entries(), kept);
        EXPECT_EQ(FileMenu(form_->Handle()), MenuOf(kept));
        EXPECT_EQ(qt::ReadFile(ini_), Crlf({"C:\\x.mdb"}));
        // The window goes on working: the option buttons put their bulbs
        // out and light one, and the library answers.
        EXPECT_NE(form_->UserArray.get(), nullptr);
        const int32_t before = Calls();
        Query(a, &form_->but2);
        EXPECT_EQ(Calls(), before + 1);
        EXPECT_EQ(form_->Option, 2);
    }

    // Writable again: the next close writes the history that was kept.
    ASSERT_TRUE(::SetFileAttributesA(ini_.c_str(), FILE_ATTRIBUTE_NORMAL));
    ConfirmedClose();
    EXPECT_TRUE(form_->Released());
    EXPECT_EQ(qt::ReadFile(ini_), Crlf(kept));
}

TEST_F(HistoryWindow, WriteCutShortIsReportedAndTheCloseAbandoned) {
    const std::string unixIni = UnixPath(ini_);
    if (unixIni.empty()) GTEST_SKIP() << "the scratch folder lies outside Wine's Z: drive";
    const std::string a = Database("a.mdb");
    ASSERT_TRUE(qt::WriteFile(ini_, Crlf({"C:\\x.mdb"})));
    StartQuietly();
    Query(a);

    // The history file becomes a device that takes no byte at all.
    ASSERT_TRUE(RunUnix("ln -sf /dev/full '" + unixIni + "'"));
    struct Unlink {
        std::string path;
        ~Unlink() { RunUnix("rm -f '" + path + "'"); }
    } unlink{unixIni};

    auto boxes = ConfirmedClose();
    ASSERT_EQ(boxes.size(), 2u) << Joined(boxes);
    EXPECT_EQ(boxes[1].caption, "Quillmor");
    EXPECT_EQ(boxes[1].text, "Stream write error.");
    EXPECT_FALSE(form_->Released());
    EXPECT_TRUE(::IsWindowVisible(form_->Handle()));
    EXPECT_EQ(Entries(), (Lines{a, "C:\\x.mdb"}));

    // A plain file again: the next close asks again and writes it whole.
    ASSERT_TRUE(RunUnix("rm -f '" + unixIni + "'"));
    boxes = ConfirmedClose();
    EXPECT_TRUE(form_->Released()) << Joined(boxes);
    EXPECT_EQ(qt::ReadFile(ini_), Crlf({a, "C:\\x.mdb"}));
}

TEST_F(HistoryWindow, AnsweredNoWritesNothing) {
    ASSERT_TRUE(qt::WriteFile(ini_, Crlf({"C:\\x.mdb"})));
    StartQuietly();
    Choose(2);
    qt::DialogDriver boxes(std::vector<qt::DialogAnswer>{{"Confirm", "&No"}});
    ::PostMessageA(form_->Handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(qt::PumpUntil([&] { return !boxes.Seen().empty() && !BoxOpen(); }));
    EXPECT_FALSE(form_->Released());
    EXPECT_EQ(qt::ReadFile(ini_), Crlf({"C:\\x.mdb"}));
}

// --- Two copies of the program ----------------------------------------------------------

struct Copy {
    qt::Process process;
    HWND window;
};

Copy StartCopy(const std::string& dir) {
    qt::Process p = qt::Process::Start(qt::WinePath(QUILLMOR_HOST_EXE), "--windir \"" + dir + "\"");
    HWND w = p.WaitForMainWindow("Quillmor");
    return Copy{std::move(p), w};
}

// Closes a copy as a user does: the close box, then "&Yes".
void CloseCopy(Copy& c) {
    ASSERT_NE(c.window, nullptr);
    ::PostMessageA(c.window, WM_CLOSE, 0, 0);
    qt::WindowQuery q;
    q.caption = "Confirm";
    q.processId = c.process.Id();
    HWND box = qt::WaitForWindow(q);
    ASSERT_NE(box, nullptr) << "no question";
    ASSERT_TRUE(qt::WaitUntil([&] { return !qt::ButtonCaptions(box).empty(); }));
    ASSERT_TRUE(qt::PressButton(box, "&Yes"));
    ASSERT_TRUE(c.process.WaitForExit());
}

TEST(TwoCopies, TheCopyClosedLastDecidesTheFile) {
    struct Order {
        const char* name;
        bool firstClosesFirst;
    };
    for (const Order o : {Order{"FirstStartedClosesFirst", true}, Order{"FirstStartedClosesLast", false}}) {
        SCOPED_TRACE(o.name);
        const std::string dir = qt::NewFolder("two");
        const std::string ini = dir + "\\quillmor.ini";
        ASSERT_TRUE(qt::CopyDouble("getusers", dir));

        // Each copy reads the file as it stands when it starts.
        ASSERT_TRUE(qt::WriteFile(ini, Crlf({"C:\\first.mdb"})));
        Copy first = StartCopy(dir);
        ASSERT_NE(first.window, nullptr);
        ASSERT_TRUE(qt::WriteFile(ini, Crlf({"C:\\second.mdb", "C:\\first.mdb"})));
        Copy second = StartCopy(dir);
        ASSERT_NE(second.window, nullptr);
        EXPECT_EQ(qt::ReadFile(ini), Crlf({"C:\\second.mdb", "C:\\first.mdb"}));

        Copy& early = o.firstClosesFirst ? first : second;
        Copy& late = o.firstClosesFirst ? second : first;
        const std::string earlyText =
            o.firstClosesFirst ? Crlf({"C:\\first.mdb"}) : Crlf({"C:\\second.mdb", "C:\\first.mdb"});
        const std::string lateText =
            o.firstClosesFirst ? Crlf({"C:\\second.mdb", "C:\\first.mdb"}) : Crlf({"C:\\first.mdb"});
        CloseCopy(early);
        EXPECT_EQ(qt::ReadFile(ini), earlyText);
        EXPECT_TRUE(late.process.Running());
        CloseCopy(late);
        EXPECT_EQ(qt::ReadFile(ini), lateText);
    }
}

} // namespace

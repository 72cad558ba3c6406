// The main menu: items added and removed while the program runs, their
// commands, and the shortcut shown and obeyed.
#include "tests/gui/sample_form.h"
#include "tests/support/win_driver.h"

#include "gui/application.h"
#include "gui/menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace qt = quillmor::testing;

using guitest::SampleForm;

// Reads an item's text by position into 128 bytes, which is long enough for every caption checked
// here.
std::string MenuString(HMENU menu, int pos) {
    char buf[128] = {};
    ::GetMenuStringA(menu, static_cast<UINT>(pos), buf, sizeof buf, MF_BYPOSITION);
    return buf;
}

// Before each test, builds File (Select Database, Exit) and Help (About) and attaches them to the
// form. Each handler appends its tag to clicks, so a test sees which handlers ran and in what
// order.
struct MenuFixture : ::testing::Test {
    SampleForm form;
    gui::MainMenu menu;
    gui::MenuItem* files = nullptr;
    gui::MenuItem* exit = nullptr;
    std::vector<std::string> clicks;

    void SetUp() override {
        files = menu.Add(std::make_unique<gui::MenuItem>("&File"));
        files->Add(std::make_unique<gui::MenuItem>("&Select Database", [this] { clicks.push_back("select"); }));
        exit = files->Add(std::make_unique<gui::MenuItem>("E&xit", [this] { clicks.push_back("exit"); }));
        menu.Add(std::make_unique<gui::MenuItem>("&Help"))
            ->Add(std::make_unique<gui::MenuItem>("&About", [this] { clicks.push_back("about"); }));
        form.SetMenu(&menu);
    }
    // Posted, not sent, so the handler runs only when a later pump dispatches it, as with a real
    // menu choice.
    void Choose(gui::MenuItem* item) { ::PostMessageA(form.Handle(), WM_COMMAND, MAKEWPARAM(item->Command(), 0), 0); }
};

// The menu objects must be the window's real menu bar, with each caption stored as given, &
// mnemonics included.
TEST_F(MenuFixture, BarAndItemsAreTheWindowsMenus) {
    HMENU bar = ::GetMenu(form.Handle());
    ASSERT_EQ(bar, menu.Handle());
    ASSERT_EQ(::GetMenuItemCount(bar), 2);
    EXPECT_EQ(MenuString(bar, 0), "&File");
    EXPECT_EQ(MenuString(bar, 1), "&Help");
    HMENU file = ::GetSubMenu(bar, 0);
    ASSERT_EQ(::GetMenuItemCount(file), 2);
    EXPECT_EQ(MenuString(file, 0), "&Select Database");
    EXPECT_EQ(MenuString(file, 1), "E&xit");
}

// The shortcut appears in the native item text after a tab, while Caption() still returns the bare
// caption. Alt+X pressed while the form has focus must run Exit's handler exactly once.
TEST_F(MenuFixture, ShortcutIsShownBesideTheCaptionAndObeyed) {
    exit->SetShortcut('X', FALT);
    HMENU file = ::GetSubMenu(::GetMenu(form.Handle()), 0);
    EXPECT_EQ(MenuString(file, 1), "E&xit\tAlt+X");
    EXPECT_EQ(exit->Caption(), "E&xit");
    form.Show();
    ASSERT_TRUE(qt::PumpUntil([&] { return form.edit->Focused(); }));
    qt::TypeKeys({VK_MENU}, 'X');
    EXPECT_TRUE(qt::PumpUntil([&] { return !clicks.empty(); }));
    EXPECT_EQ(clicks, std::vector<std::string>{"exit"});
}

TEST_F(MenuFixture, ItemsComeAndGoWhileTheProgramRuns) {
    // The history block: appended after Exit, rebuilt after each query.
    auto rebuild = [&](const std::vector<std::string>& paths) {
        while (files->Count() > 2) files->Delete(files->Count() - 1);
        // Select Database and Exit stay. Below them come Clear History, a separator, and one item
        // per path, so the item count is 4 plus the number of paths.
        files->Add(std::make_unique<gui::MenuItem>("C&lear History", [this] { clicks.push_back("clear"); }));
        files->Add(std::make_unique<gui::MenuItem>("-"));
        for (const std::string& p : paths)
            files->Add(std::make_unique<gui::MenuItem>(p, [this, p] { clicks.push_back(p); }));
    };
    HMENU file = ::GetSubMenu(::GetMenu(form.Handle()), 0);
    struct Step {
        std::vector<std::string> paths;
    } steps[] = {{{"C:\\a.mdb"}}, {{"C:\\b.mdb", "C:\\a.mdb"}}, {{}}, {{"C:\\c.mdb", "C:\\b.mdb", "C:\\a.mdb"}}};
    for (const Step& s : steps) {
        rebuild(s.paths);
        SCOPED_TRACE(std::to_string(s.paths.size()) + " entries");
        // E.g. three paths give 4+3=7 items, with the paths at positions 4, 5 and 6.
        ASSERT_EQ(::GetMenuItemCount(file), 4 + static_cast<int>(s.paths.size()));
        EXPECT_EQ(MenuString(file, 2), "C&lear History");
        MENUITEMINFOA mii{};
        mii.cbSize = sizeof mii;
        mii.fMask = MIIM_FTYPE;
        ::GetMenuItemInfoA(file, 3, TRUE, &mii);
        EXPECT_TRUE(mii.fType & MFT_SEPARATOR) << "a \"-\" caption is a separator";
        for (size_t i = 0; i < s.paths.size(); ++i) EXPECT_EQ(MenuString(file, 4 + static_cast<int>(i)), s.paths[i]);
    }
    // Each entry has its own command; choosing one runs its own handler.
    clicks.clear();
    // After the last step the items are Select, Exit, Clear, separator, c, b, a. So index 5 is
    // "C:\\b.mdb" and index 2 is Clear History, and the clicks must arrive in posting order.
    Choose(files->Item(5));
    Choose(files->Item(2));
    EXPECT_TRUE(qt::PumpUntil([&] { return clicks.size() == 2; }));
    EXPECT_EQ(clicks, (std::vector<std::string>{"C:\\b.mdb", "clear"}));
    std::vector<UINT> commands;
    // Items deleted and added over four rebuilds must still leave no two live items with the same
    // command number.
    for (int i = 0; i < files->Count(); ++i) commands.push_back(files->Item(i)->Command());
    std::sort(commands.begin(), commands.end());
    EXPECT_EQ(std::adjacent_find(commands.begin(), commands.end()), commands.end()) << "no command number twice";
}

// The handler deletes the very item whose command is being dispatched, and it must still run to
// its end.
TEST_F(MenuFixture, HandlerMayRebuildTheMenuItWasChosenFrom) {
    // "C&lear History" removes itself and its block and adds them again.
    gui::MenuItem* clear = files->Add(std::make_unique<gui::MenuItem>("C&lear History"));
    int runs = 0;
    std::string seen;
    clear->onClick = [&, captured = std::string("still here")] {
        ++runs;
        while (files->Count() > 2) files->Delete(files->Count() - 1);
        files->Add(std::make_unique<gui::MenuItem>("C&lear History"));
        seen = captured; // the handler's own state outlives the item
    };
    UINT deleted = clear->Command();
    Choose(clear);
    EXPECT_TRUE(qt::PumpUntil([&] { return runs == 1; }));
    EXPECT_EQ(seen, "still here");
    // The two fixed items plus the one Clear History just added.
    EXPECT_EQ(files->Count(), 3);
    // The old item's number now reaches no handler of the deleted item.
    ::PostMessageA(form.Handle(), WM_COMMAND, MAKEWPARAM(deleted, 0), 0);
    // Lets the posted command be dispatched. The deleted item's number must not run its old
    // handler again.
    qt::PumpQuietSpan();
    EXPECT_EQ(runs, 1);
}

} // namespace

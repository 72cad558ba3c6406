// The history's block of the File menu in a real menu bar: what Windows
// shows after each rebuild, and which path a chosen entry reports, chosen
// by its command number as the menu bar sends it.
#include "app/history_menu.h"

#include "gui/menu.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace history_menu = quillmor::history_menu;

// A menu bar with a File menu of two fixed items, as the main window has.
class HistoryMenu : public ::testing::Test {
protected:
    void SetUp() override {
        files = bar.Add(std::make_unique<gui::MenuItem>("&File"));
        files->Add(std::make_unique<gui::MenuItem>("&Select Database"));
        files->Add(std::make_unique<gui::MenuItem>("E&xit"));
    }

    // The File menu as Windows holds it: each entry's text, "-" for a separator.
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        const int n = ::GetMenuItemCount(files->Handle());
        for (int i = 0; i < n; ++i) {
            MENUITEMINFOA info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_FTYPE;
            ::GetMenuItemInfoA(files->Handle(), static_cast<UINT>(i), TRUE, &info);
            char text[512] = {};
            ::GetMenuStringA(files->Handle(), static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            out.push_back(info.fType & MFT_SEPARATOR ? "-" : text);
        }
        return out;
    }

    // Chooses the entry at `position` as the menu bar reports a choice:
    // by its command number.
    void Choose(int position) {
        const UINT command = ::GetMenuItemID(files->Handle(), position);
        gui::MenuItem* item = bar.FindCommand(command);
        ASSERT_NE(item, nullptr) << "no item has command " << command;
        ASSERT_TRUE(item->onClick) << item->Caption();
        item->onClick();
    }

    // Rebuilds the block; a chosen entry reports its path, a chosen
    // "C&lear History" reports "clear".
    void Rebuild(const quillmor::history::Entries& entries) {
        history_menu::Rebuild(
            *files, kLastFixed, entries,
            [this](gui::MenuItem*) { return [this] { chosen.push_back("clear"); }; },
            [this](gui::MenuItem* item) { return [this, item] { chosen.push_back(history_menu::ChosenPath(*item)); }; });
    }

    static constexpr int kLastFixed = 1; // "E&xit"
    gui::MainMenu bar;
    gui::MenuItem* files = nullptr;
    std::vector<std::string> chosen;
};

TEST_F(HistoryMenu, ShowsClearASeparatorAndTheEntriesMostRecentFirst) {
    const quillmor::history::Entries entries = {
        "C:\\db\\sales.mdb", "D:\\R&D\\lab.mdb", "\\\\server\\share\\stock.mdb", "C:\\a.mdb", "C:\\b.mdb",
        "C:\\c.mdb",         "C:\\d.mdb",        "C:\\e.mdb",                     "C:\\f.mdb", "C:\\g.mdb"};
    Rebuild(entries);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"&Select Database", "E&xit", "C&lear History", "-",
                                                  "&0 C:\\db\\sales.mdb", "&1 D:\\R&D\\lab.mdb",
                                                  "&2 \\\\server\\share\\stock.mdb", "&3 C:\\a.mdb", "&4 C:\\b.mdb",
                                                  "&5 C:\\c.mdb", "&6 C:\\d.mdb", "&7 C:\\e.mdb", "&8 C:\\f.mdb",
                                                  "&9 C:\\g.mdb"}));
    // Each entry reports its own path, the "&" inside one included.
    for (int i = 0; i < 10; ++i) Choose(4 + i);
    Choose(2);
    std::vector<std::string> expected(entries.begin(), entries.end());
    expected.push_back("clear");
    EXPECT_EQ(chosen, expected);
}

TEST_F(HistoryMenu, EachRebuildReplacesTheWholeBlockAndLeavesTheFixedItems) {
    gui::MenuItem* open = files->Item(0);
    gui::MenuItem* exit = files->Item(1);
    Rebuild({"C:\\one.mdb", "C:\\two.mdb", "C:\\three.mdb"});

    struct Step {
        const char* name;
        quillmor::history::Entries entries;
        std::vector<std::string> shown;
    } steps[] = {
        {"fewer entries", {"C:\\two.mdb"}, {"&Select Database", "E&xit", "C&lear History", "-", "&0 C:\\two.mdb"}},
        {"more again",
         {"C:\\new.mdb", "C:\\two.mdb"},
         {"&Select Database", "E&xit", "C&lear History", "-", "&0 C:\\new.mdb", "&1 C:\\two.mdb"}},
        {"an empty history has no block", {}, {"&Select Database", "E&xit"}},
        {"and gets one again", {"C:\\two.mdb"}, {"&Select Database", "E&xit", "C&lear History", "-", "&0 C:\\two.mdb"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        Rebuild(s.entries);
        EXPECT_EQ(Shown(), s.shown);
        EXPECT_EQ(files->Count(), static_cast<int>(s.shown.size())) << "the items match the Win32 menu";
        EXPECT_EQ(files->Item(0), open);
        EXPECT_EQ(files->Item(1), exit);
    }
    Choose(4);
    EXPECT_EQ(chosen, std::vector<std::string>{"C:\\two.mdb"}) << "the entry of the last rebuild answers";
}

} // namespace

// Docking, anchoring, the smallest size, and the keyboard order of a form
// laid out as the main window is.
#include "tests/gui/sample_form.h"
#include "tests/support/win_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace qt = quillmor::testing;

using guitest::SampleForm;

std::string Str(const gui::Bounds& b) {
    return std::to_string(b.left) + "," + std::to_string(b.top) + " " + std::to_string(b.width) + "x" +
           std::to_string(b.height);
}

struct ResizeCase {
    const char* name;
    int clientW, clientH;
    gui::Bounds panel2, edit, select, list, status, optionColumn, refresh, snapshot;
};

// Wider: the path box widens, the select button follows the right edge;
// taller: the list grows; the option column, the buttons and the snapshot
// label stay where they were designed.
const ResizeCase kResizeCases[] = {
    {"designed size", 338, 327, {0, 169, 338, 139}, {8, 16, 280, 21}, {294, 9, 41, 36}, {1, 18, 336, 120},
     {0, 308, 338, 19}, {0, 56, 28, 102}, {248, 136, 75, 25}, {8, 1, 321, 17}},
    {"100 wider", 438, 327, {0, 169, 438, 139}, {8, 16, 380, 21}, {394, 9, 41, 36}, {1, 18, 436, 120},
     {0, 308, 438, 19}, {0, 56, 28, 102}, {248, 136, 75, 25}, {8, 1, 321, 17}},
    {"100 taller", 338, 427, {0, 169, 338, 239}, {8, 16, 280, 21}, {294, 9, 41, 36}, {1, 18, 336, 220},
     {0, 408, 338, 19}, {0, 56, 28, 102}, {248, 136, 75, 25}, {8, 1, 321, 17}},
    {"both larger", 600, 500, {0, 169, 600, 312}, {8, 16, 542, 21}, {556, 9, 41, 36}, {1, 18, 598, 293},
     {0, 481, 600, 19}, {0, 56, 28, 102}, {248, 136, 75, 25}, {8, 1, 321, 17}},
    {"back to the designed size", 338, 327, {0, 169, 338, 139}, {8, 16, 280, 21}, {294, 9, 41, 36},
     {1, 18, 336, 120}, {0, 308, 338, 19}, {0, 56, 28, 102}, {248, 136, 75, 25}, {8, 1, 321, 17}},
};

TEST(Layout, DockingAndAnchorsFollowTheClientSize) {
    SampleForm form;
    form.Show();
    for (const ResizeCase& c : kResizeCases) {
        SCOPED_TRACE(c.name);
        form.SetClientSize(c.clientW, c.clientH);
        RECT client;
        ::GetClientRect(form.Handle(), &client);
        ASSERT_EQ(client.right, c.clientW);
        ASSERT_EQ(client.bottom, c.clientH);
        EXPECT_EQ(Str(form.panel2->GetBounds()), Str(c.panel2)) << "Panel2";
        EXPECT_EQ(Str(form.edit->GetBounds()), Str(c.edit)) << "path box";
        EXPECT_EQ(Str(form.select->GetBounds()), Str(c.select)) << "select button";
        EXPECT_EQ(Str(form.list->GetBounds()), Str(c.list)) << "result list";
        EXPECT_EQ(Str(form.status->GetBounds()), Str(c.status)) << "status bar";
        EXPECT_EQ(Str(form.panel4->GetBounds()), Str(c.optionColumn)) << "option column";
        EXPECT_EQ(Str(form.refresh->GetBounds()), Str(c.refresh)) << "Refresh button";
        EXPECT_EQ(Str(form.snapshot->GetBounds()), Str(c.snapshot)) << "snapshot label";
    }
}

TEST(Layout, SmallestOuterSizeIsAnswered) {
    SampleForm form(guitest::SampleFormArgs(343, 373));
    MINMAXINFO mmi{};
    ::SendMessageA(form.Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    EXPECT_EQ(mmi.ptMinTrackSize.x, 343);
    EXPECT_EQ(mmi.ptMinTrackSize.y, 373);
}

TEST(Layout, ClientSizeIsKeptWhenTheFormGetsAMenu) {
    SampleForm form;
    gui::MainMenu menu;
    menu.Add(std::make_unique<gui::MenuItem>("&File"));
    form.SetMenu(&menu);
    RECT client;
    ::GetClientRect(form.Handle(), &client);
    EXPECT_EQ(client.right, 338);
    EXPECT_EQ(client.bottom, 327);
}

TEST(Layout, AutoSizedLabelTakesTheSizeOfItsText) {
    SampleForm form;
    gui::Bounds b = form.label->GetBounds();
    EXPECT_EQ(b.left, 32);
    EXPECT_EQ(b.top, 64);
    EXPECT_GT(b.width, 150) << "a long sentence in an 11-pixel font";
    EXPECT_GE(b.height, 11);
    form.label->SetText("User count only.");
    EXPECT_LT(form.label->GetBounds().width, b.width / 2);
    EXPECT_EQ(Str(form.snapshot->GetBounds()), "8,1 321x17") << "a fixed-size label keeps its size";
}

// Tab walks into the panels and the group box in tab order, skips the list
// and comes round again; Shift+Tab walks back.
TEST(KeyboardOrder, TabVisitsTheControlsInTabOrder) {
    SampleForm form;
    form.Show();
    ASSERT_TRUE(qt::PumpUntil([&] { return form.edit->Focused(); })) << "the path box has the first focus";
    struct Stop {
        const char* name;
        gui::Control* control;
    };
    const std::vector<Stop> order = {
        {"select button", form.select.get()}, {"option 1", form.options[0].get()},
        {"option 2", form.options[1].get()},  {"option 3", form.options[2].get()},
        {"option 4", form.options[3].get()},  {"Refresh", form.refresh.get()},
        {"Close", form.closeButton.get()},    {"path box again", form.edit.get()},
    };
    for (const Stop& s : order) {
        qt::TypeKeys({}, VK_TAB);
        EXPECT_TRUE(qt::PumpUntil([&] { return s.control->Focused(); })) << "Tab should reach the " << s.name;
    }
    qt::TypeKeys({VK_SHIFT}, VK_TAB);
    EXPECT_TRUE(qt::PumpUntil([&] { return form.closeButton->Focused(); })) << "Shift+Tab goes back";
    EXPECT_FALSE(form.list->Focused());
}

} // namespace

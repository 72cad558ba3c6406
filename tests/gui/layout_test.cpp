// Docking, anchoring, the smallest size, and the keyboard order of a form
// laid out as the main window is.
#include "tests/gui/sample_form.h"
#include "tests/support/win_driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

namespace qt = quillmor::testing;

using guitest::SampleForm;

// Formats bounds as "left,top widthxheight", so a failed comparison prints all four numbers in one
// string, e.g. "0,169 338x139".
std::string Str(const gui::Bounds& b) {
    return std::to_string(b.left) + "," + std::to_string(b.top) + " " + std::to_string(b.width) + "x" +
           std::to_string(b.height);
}

// One client size and the bounds expected after resizing to it, each relative to the control's own
// parent (the path box at 8,16 inside the group box, the list at 1,18 inside Panel2).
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

// One shown form runs the cases in table order, so each resize starts from the one before, and the
// last case checks that shrinking restores every designed bound. Worked case at 600x500: the
// status bar sits at 500-19=481, Panel2 fills 169..481 (height 312), the list grows by 312-139=173
// to 293, and the path box, anchored left and right, widens by 600-338=262 to 542.
TEST(Layout, DockingAndAnchorsFollowTheClientSize) {
    SampleForm form;
    form.Show();
    for (const ResizeCase& c : kResizeCases) {
        SCOPED_TRACE(c.name);
        form.SetClientSize(c.clientW, c.clientH);
        RECT client;
        ::GetClientRect(form.Handle(), &client);
        // Every bound below assumes this exact client size, so an ASSERT ends the test here
        // instead of reporting a cascade of bound mismatches.
        ASSERT_EQ(client.right, c.clientW);
        ASSERT_EQ(client.bottom, c.clientH);
        EXPECT_EQ(Str(form.panel2->GetBounds()), Str(c.panel2)) << "Panel2";
        EXPECT_EQ(Str(form.edit->GetBounds()), Str(c.edit)) << "path box";
        EXPECT_EQ(Str(form.select->GetBounds()), Str(c.select)) << "select button";
        EXPECT_EQ(Str(form.list->GetBounds()), Str(c.list)) << "result list";
        EXPECT_EQ(Str(form.status->GetBounds()), Str(c.status)) << "status bar";
        // The option column has no dock and no anchors set in SampleForm, so it keeps its designed
        // 0,56 28x102 at every size.
        EXPECT_EQ(Str(form.panel4->GetBounds()), Str(c.optionColumn)) << "option column";
        EXPECT_EQ(Str(form.refresh->GetBounds()), Str(c.refresh)) << "Refresh button";
        EXPECT_EQ(Str(form.snapshot->GetBounds()), Str(c.snapshot)) << "snapshot label";
    }
}

// The minimum outer size comes in through the form's arguments. Sending WM_GETMINMAXINFO with a
// zeroed struct checks that the form's handler writes both numbers into ptMinTrackSize.
TEST(Layout, SmallestOuterSizeIsAnswered) {
    SampleForm form(guitest::SampleFormArgs(343, 373));
    MINMAXINFO mmi{};
    ::SendMessageA(form.Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    EXPECT_EQ(mmi.ptMinTrackSize.x, 343);
    EXPECT_EQ(mmi.ptMinTrackSize.y, 373);
}

// A menu bar takes height from the window, so the form must grow its outer size to keep the client
// area at the designed 338x327.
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

// The label is made at 32,64 with width and height 0 and sizes itself to its caption. A much
// shorter text must shrink it below half its first width. The snapshot label, made with autoSize
// off, keeps 321x17.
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

// What this thread's windows are asked to change of their place: a window
// procedure hook of the thread that counts, per window, the moves or
// resizes and the changes of z-order (each a round trip to Wine's server).
class PlaceRecorder {
public:
    // Hooks only the constructing thread, so only this thread's windows are counted. self_ is a
    // single static, so only one recorder should be alive at a time.
    PlaceRecorder() {
        self_ = this;
        hook_ = ::SetWindowsHookExA(WH_CALLWNDPROC, &Hook, nullptr, ::GetCurrentThreadId());
    }
    // Clearing self_ stops the hook from counting into this object once it is destroyed.
    ~PlaceRecorder() {
        if (hook_) ::UnhookWindowsHookEx(hook_);
        self_ = nullptr;
    }
    PlaceRecorder(const PlaceRecorder&) = delete;
    PlaceRecorder& operator=(const PlaceRecorder&) = delete;
    bool Hooked() const { return hook_ != nullptr; }
    int Moves(HWND w) const { return Count(moves_, w); }
    int Restacks(HWND w) const { return Count(restacks_, w); }

private:
    // A window that was never asked to move has no entry and reads as 0.
    static int Count(const std::map<HWND, int>& m, HWND w) {
        auto it = m.find(w);
        return it == m.end() ? 0 : it->second;
    }
    // Runs before each sent message reaches its window procedure. A WM_WINDOWPOSCHANGING counts as
    // a move when SWP_NOMOVE or SWP_NOSIZE is missing, even if the new place equals the old one.
    // It counts as a restack when SWP_NOZORDER, SWP_SHOWWINDOW and SWP_HIDEWINDOW are all clear.
    // Every code is passed on to CallNextHookEx.
    static LRESULT CALLBACK Hook(int code, WPARAM wp, LPARAM lp) {
        const auto* m = reinterpret_cast<const CWPSTRUCT*>(lp);
        if (code == HC_ACTION && self_ && m->message == WM_WINDOWPOSCHANGING) {
            const auto* pos = reinterpret_cast<const WINDOWPOS*>(m->lParam);
            if (!(pos->flags & SWP_NOMOVE) || !(pos->flags & SWP_NOSIZE)) ++self_->moves_[m->hwnd];
            if (!(pos->flags & (SWP_NOZORDER | SWP_SHOWWINDOW | SWP_HIDEWINDOW))) ++self_->restacks_[m->hwnd];
        }
        return ::CallNextHookEx(nullptr, code, wp, lp);
    }
    static inline PlaceRecorder* self_ = nullptr;
    HHOOK hook_ = nullptr;
    std::map<HWND, int> moves_, restacks_;
};

// A layout places most controls where they stand already: those it leaves
// alone, and a control made last in its container's order stays where it
// was made, at the bottom of the z-order.
TEST(Layout, AControlInItsPlaceIsNotMovedAgain) {
    SampleForm form;
    // Every control of the form, the four options included; each one must see no move request at
    // all.
    std::vector<gui::Control*> all = {form.panel1.get(), form.status.get(),  form.panel2.get(),
                                      form.group.get(),  form.edit.get(),    form.select.get(),
                                      form.panel4.get(), form.label.get(),   form.refresh.get(),
                                      form.closeButton.get(), form.panel3.get(), form.snapshot.get(),
                                      form.list.get()};
    for (auto& o : form.options) all.push_back(o.get());
    struct Case {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"the window laid out again at its size", [&] { form.Realign(); }},
        {"the panels laid out again", [&] {
             form.panel1->Realign();
             form.panel2->Realign();
         }},
        {"the path box placed where it stands", [&] { form.edit->SetBounds(form.edit->GetBounds()); }},
        {"a label given the text it shows", [&] { form.label->SetText(form.label->Text()); }},
        {"the list docked as it is", [&] { form.list->SetDock(gui::Dock::Fill); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh hook per case, so each case counts only what its own act() requested.
        PlaceRecorder recorder;
        ASSERT_TRUE(recorder.Hooked());
        c.act();
        // A request with the same position and size still counts, so each case must skip
        // SetWindowPos entirely for controls already in place.
        for (gui::Control* control : all) EXPECT_EQ(recorder.Moves(control->Handle()), 0) << control->Text();
    }

    struct MadeCase {
        const char* name;
        int tabOrder;
        int restacks;
        bool last; // stands at the bottom of its siblings' z-order
    } made[] = {
        {"made last in the order: no change of z-order", 9, 0, true},
        {"made first in the order: moved to the top", -1, 1, false},
    };
    for (const MadeCase& m : made) {
        SCOPED_TRACE(m.name);
        PlaceRecorder recorder;
        ASSERT_TRUE(recorder.Hooked());
        // Tab order 9 lies past every order used in panel1 (0 to 3), so the button is made last;
        // -1 makes it first.
        auto a = guitest::At<gui::BitButton::Args>(100, 136, 60, 25, m.tabOrder);
        a.caption = "&New";
        // The button is created while the hook is active, so any z-order change made during its
        // creation is counted.
        gui::BitButton button(form.panel1.get(), a);
        EXPECT_EQ(recorder.Restacks(button.Handle()), m.restacks);
        // No next window means the button is at the bottom of its siblings. Panel1's first child
        // is the topmost one, and it is the button only when the button was raised.
        EXPECT_EQ(::GetWindow(button.Handle(), GW_HWNDNEXT) == nullptr, m.last);
        EXPECT_EQ(::GetWindow(form.panel1->Handle(), GW_CHILD) == button.Handle(), !m.last);
    }
}

// Tab walks into the panels and the group box in tab order, skips the list
// and comes round again; Shift+Tab walks back.
TEST(KeyboardOrder, TabVisitsTheControlsInTabOrder) {
    SampleForm form;
    form.Show();
    // SampleForm makes the path box the active control, and showing the form should give it focus
    // once the activation messages are pumped.
    ASSERT_TRUE(qt::PumpUntil([&] { return form.edit->Focused(); })) << "the path box has the first focus";
    struct Stop {
        const char* name;
        gui::Control* control;
    };
    // Stops after each Tab, starting from the path box: the group's select button, the four
    // options in panel4, Refresh and Close in panel1, then round to the path box. No stop is in
    // Panel2, so the list is never reached.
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
    // Focus is back on the path box, so one Shift+Tab must land on Close, the stop before it.
    qt::TypeKeys({VK_SHIFT}, VK_TAB);
    EXPECT_TRUE(qt::PumpUntil([&] { return form.closeButton->Focused(); })) << "Shift+Tab goes back";
    EXPECT_FALSE(form.list->Focused());
}

} // namespace

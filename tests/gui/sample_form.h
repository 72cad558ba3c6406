// A form laid out as the program's main window is: the shapes that the
// window relies on (docked panels, an anchored path box and select button,
// a column of small buttons, a report list), at the designed client size.
#pragma once

#include "gui/controls.h"
#include "gui/form.h"

#include <memory>

namespace guitest {

// The designed client size; no smallest size unless asked (the window's
// frame is not the same size everywhere).
inline gui::FormArgs SampleFormArgs(int minW = 0, int minH = 0) {
    gui::FormArgs a;
    a.caption = "Sample";
    a.clientWidth = 338;
    a.clientHeight = 327;
    a.minOuterWidth = minW;
    a.minOuterHeight = minH;
    return a;
}

template <typename A>
A At(int left, int top, int width, int height, int tabOrder = 0) {
    A a;
    a.bounds = {left, top, width, height};
    a.tabOrder = tabOrder;
    return a;
}

struct SampleForm : gui::Form {
    explicit SampleForm(const gui::FormArgs& args = SampleFormArgs()) : gui::Form(args) {
        auto p1 = At<gui::Panel::Args>(0, 0, 338, 169, 0);
        p1.dock = gui::Dock::Top;
        panel1 = std::make_unique<gui::Panel>(this, p1);

        auto sb = At<gui::StatusBar::Args>(0, 308, 338, 19);
        sb.dock = gui::Dock::Bottom;
        status = std::make_unique<gui::StatusBar>(this, sb);

        auto p2 = At<gui::Panel::Args>(0, 169, 338, 139, 2);
        p2.dock = gui::Dock::Fill;
        p2.bevel = gui::BevelKind::Raised;
        panel2 = std::make_unique<gui::Panel>(this, p2);

        auto g = At<gui::GroupBox::Args>(0, 0, 338, 49, 0);
        g.dock = gui::Dock::Top;
        g.caption = "Database Name";
        group = std::make_unique<gui::GroupBox>(panel1.get(), g);

        auto e = At<gui::Edit::Args>(8, 16, 280, 21, 0);
        e.anchors = {true, true, true, false};
        edit = std::make_unique<gui::Edit>(group.get(), e);

        auto s = At<gui::BitButton::Args>(294, 9, 41, 36, 1);
        s.anchors = {false, true, true, false};
        select = std::make_unique<gui::BitButton>(group.get(), s);

        auto p4 = At<gui::Panel::Args>(0, 56, 28, 102, 1);
        p4.bevel = gui::BevelKind::Lowered;
        panel4 = std::make_unique<gui::Panel>(panel1.get(), p4);
        for (int i = 0; i < 4; ++i)
            options[i] = std::make_unique<gui::BitButton>(panel4.get(), At<gui::BitButton::Args>(2, 1 + 25 * i, 25, 25, i));

        auto l = At<gui::Label::Args>(32, 64, 0, 0);
        l.caption = "All users who have logged in since the LDB file was created.";
        label = std::make_unique<gui::Label>(panel1.get(), l);

        auto r = At<gui::BitButton::Args>(248, 136, 75, 25, 2);
        r.caption = "&Refresh";
        refresh = std::make_unique<gui::BitButton>(panel1.get(), r);
        auto c = At<gui::BitButton::Args>(168, 136, 75, 25, 3);
        c.caption = "&Close";
        c.kind = gui::BitButton::Kind::Close;
        closeButton = std::make_unique<gui::BitButton>(panel1.get(), c);

        auto p3 = At<gui::Panel::Args>(1, 1, 336, 17, 1);
        p3.dock = gui::Dock::Top;
        panel3 = std::make_unique<gui::Panel>(panel2.get(), p3);
        auto snap = At<gui::Label::Args>(8, 1, 321, 17);
        snap.autoSize = false;
        snapshot = std::make_unique<gui::Label>(panel3.get(), snap);

        auto lv = At<gui::ListView::Args>(1, 18, 336, 120, 0);
        lv.dock = gui::Dock::Fill;
        lv.columns = {{"#", 50}, {"Computer Name", 250}};
        lv.ownerData = true; // as the program's: rows come from a text source
        list = std::make_unique<gui::ListView>(panel2.get(), lv);
        SetActiveControl(edit.get());
    }

    // Resizes the window so that its client area is w x h.
    void SetClientSize(int w, int h) {
        RECT outer, client;
        ::GetWindowRect(Handle(), &outer);
        ::GetClientRect(Handle(), &client);
        ::SetWindowPos(Handle(), nullptr, 0, 0, w + (outer.right - outer.left) - client.right,
                       h + (outer.bottom - outer.top) - client.bottom, SWP_NOMOVE | SWP_NOZORDER);
    }

    std::unique_ptr<gui::Panel> panel1, panel2, panel3, panel4;
    std::unique_ptr<gui::StatusBar> status;
    std::unique_ptr<gui::GroupBox> group;
    std::unique_ptr<gui::Edit> edit;
    std::unique_ptr<gui::BitButton> select, refresh, closeButton, options[4];
    std::unique_ptr<gui::Label> label, snapshot;
    std::unique_ptr<gui::ListView> list;
};

} // namespace guitest

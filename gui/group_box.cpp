// A group box: the system's captioned frame, holding controls.
#include "gui/controls.h"
#include "gui/graphics.h"

namespace gui {

GroupBox::GroupBox(Container* parent, const Args& args) {
    // A group box does not pass its children's notifications on by itself:
    // the subclass (Container::HandleMessage) reflects them.
    CreateChild(parent, "BUTTON", args.caption, BS_GROUPBOX | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, args.bounds);
    ApplyArgs(args);
}

LRESULT GroupBox::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_ERASEBKGND) {
        RECT r;
        ::GetClientRect(hwnd_, &r);
        FillFace(reinterpret_cast<HDC>(wp), r);
        return 1;
    }
    return Container::HandleMessage(msg, wp, lp);
}

} // namespace gui

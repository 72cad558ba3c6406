// A status bar docked at the bottom, with a size grip.
#include "gui/controls.h"

#include <commctrl.h>

namespace gui {

StatusBar::StatusBar(Container* parent, const Args& args) {
    // Our layout places it (docked at the bottom), not the control itself.
    CreateChild(parent, STATUSCLASSNAMEA, "", SBARS_SIZEGRIP | CCS_NORESIZE | CCS_NOPARENTALIGN, 0, args.bounds);
    ::SendMessageA(hwnd_, SB_SIMPLE, TRUE, 0);
    ControlArgs placed = args;
    if (placed.dock == Dock::None) placed.dock = Dock::Bottom;
    ApplyArgs(placed);
}

} // namespace gui

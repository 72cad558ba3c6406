// The main window of quillmor.exe as a test in another process finds it: the
// path box, the result list, the Refresh button, the four option buttons and
// the snapshot label, looked up by class, caption and size as a user's tools
// would.
#pragma once

#include "tests/support/win_driver.h"

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

namespace quillmor::testing {

struct MainWindow {
    HWND window = nullptr, edit = nullptr, list = nullptr, refresh = nullptr;
    std::vector<HWND> options; // top to bottom

    // Looks for the controls in `window`; true when every one is there.
    bool Find() {
        edit = FindChild(window, "Edit");
        list = FindChild(window, WC_LISTVIEWA);
        refresh = FindChild(window, "Button", "&Refresh");
        // The option buttons: the four small buttons of the left column.
        options = ChildrenOfSize(window, "Button", 25, 25);
        return edit && list && refresh && options.size() == 4;
    }
    HWND SnapshotLabel() const {
        for (HWND s : FindChildren(window, "Static"))
            if (WindowText(s).rfind("Snap Shot at ", 0) == 0) return s;
        return nullptr;
    }
    std::string Snapshot() const {
        HWND s = SnapshotLabel();
        return s ? WindowText(s) : std::string();
    }
    std::vector<std::vector<std::string>> ListRows() const { return ListViewRows(list, 2); }
};

} // namespace quillmor::testing

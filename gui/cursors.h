// The screen's table of cursors: numbered entries that controls refer to
// (Control::SetCursor), and the pointer's shape over such a control.
#pragma once

#include <windows.h>

#include <map>

namespace gui {

class ScreenCursors {
public:
    static ScreenCursors& Get();
    // Sets entry `number`, replacing an earlier one; a null handle leaves no entry.
    void Set(int number, HCURSOR cursor);
    // The cursor of an entry, or null when there is none.
    HCURSOR Find(int number) const;
    // The pointer takes the cursor of entry `number`, or the arrow when there is none.
    void Show(int number) const;

private:
    std::map<int, HCURSOR> cursors_;
};

} // namespace gui

/*
 * Keeps one shared map from cursor numbers to handles, made on the first call to Get, and shows
 * the system arrow for any number without an entry.
 */
#include "gui/cursors.h"

namespace gui {

ScreenCursors& ScreenCursors::Get() {
    static ScreenCursors table;
    return table;
}

void ScreenCursors::Set(int number, HCURSOR cursor) {
    // A null handle erases the entry rather than storing null, so a found entry always holds a
    // handle.
    if (cursor)
        cursors_[number] = cursor;
    else
        cursors_.erase(number);
}

HCURSOR ScreenCursors::Find(int number) const {
    auto it = cursors_.find(number);
    return it == cursors_.end() ? nullptr : it->second;
}

void ScreenCursors::Show(int number) const {
    HCURSOR cursor = Find(number);
    ::SetCursor(cursor ? cursor : ::LoadCursorA(nullptr, IDC_ARROW));
}

} // namespace gui

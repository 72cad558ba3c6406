// One control of a window layout: where it stands at the designed size, how
// it follows its parent, its tab order, caption, hint and tag. Pixels at
// 96 dpi, never scaled; positions are left, top in the parent's client area.
#pragma once

#include "gui/control.h"

namespace quillmor::layouts {

struct Item {
    gui::Bounds bounds;
    gui::Dock dock = gui::Dock::None;
    gui::Anchors anchors{};
    int tabOrder = 0;
    const char* caption = "";
    const char* hint = "";
    int tag = 0;
};

inline constexpr gui::Anchors kFixed{};
inline constexpr gui::Anchors kStretchRight{true, true, true, false}; // widens with the parent
inline constexpr gui::Anchors kFollowRight{false, true, true, false}; // moves with the right edge

// A control's creation description with all that the item holds filled in:
// the one place a layout reaches a control. A caption goes to the
// descriptions that have one.
template <typename Args>
Args ArgsAt(const Item& item) {
    Args a{};
    a.bounds = item.bounds;
    a.dock = item.dock;
    a.anchors = item.anchors;
    a.tabOrder = item.tabOrder;
    a.hint = item.hint;
    a.tag = item.tag;
    if constexpr (requires { a.caption; }) a.caption = item.caption;
    return a;
}

} // namespace quillmor::layouts

// One control of a window layout: the container it sits on, where it stands
// at the designed size, how it follows its parent, its tab order, caption,
// hint and tag. Pixels at 96 dpi, never scaled; positions are left, top in
// the parent's client area.
#pragma once

#include "gui/control.h"

namespace quillmor::layouts {

struct Item {
    // The item of the panel or group box the control sits on; null: the
    // window itself. A parent's item stands above its children's in a table,
    // as the window makes it first.
    const Item* parent = nullptr;
    gui::Bounds bounds;
    gui::Dock dock = gui::Dock::None;
    gui::Anchors anchors{};
    int tabOrder = 0;
    const char* caption = "";
    const char* hint = "";
    int tag = 0;
};

// The parent of a control that sits on the window itself.
inline constexpr const Item* kWindow = nullptr;

inline constexpr gui::Anchors kFixed{};
inline constexpr gui::Anchors kStretchRight{true, true, true, false}; // widens with the parent
inline constexpr gui::Anchors kFollowRight{false, true, true, false}; // moves with the right edge

// Leaves a creation description as the item filled it in.
struct AsTheItemSays {
    template <typename Args>
    void operator()(Args&) const {}
};

// The control of `item`, made on its parent: the one place a layout reaches
// a control. `containerOf(item.parent)` gives the container that the window
// made from a container's item (the window itself for null); `more` sets
// what the item does not hold (a bevel, a glyph, a colour). A caption goes to
// the descriptions that have one.
template <typename Control, typename ContainerOf, typename More = AsTheItemSays>
Control Make(const ContainerOf& containerOf, const Item& item, const More& more = {}) {
    typename Control::Args a{};
    a.bounds = item.bounds;
    a.dock = item.dock;
    a.anchors = item.anchors;
    a.tabOrder = item.tabOrder;
    a.hint = item.hint;
    a.tag = item.tag;
    if constexpr (requires { a.caption; }) a.caption = item.caption;
    more(a);
    return Control(containerOf(item.parent), a);
}

} // namespace quillmor::layouts

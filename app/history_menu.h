// The history's block of the File menu: below the menu's fixed items come
// "C&lear History", a separator and one entry per remembered path, most
// recent first; an empty history has no block. The block is rebuilt whole
// from the list each time.
#pragma once

#include "gui/menu.h"
#include "history/history.h"

#include <functional>
#include <string>

namespace quillmor::history_menu {

// The click handler each item of the block gets, given the item.
using HandlerFor = std::function<std::function<void()>(gui::MenuItem* item)>;

// Replaces what follows item `lastFixed` of `files` with the block of
// `entries`: onClear for "C&lear History", onEntry for each entry.
void Rebuild(gui::MenuItem& files, int lastFixed, const history::Entries& entries, const HandlerFor& onClear,
             const HandlerFor& onEntry);

// The path that a chosen entry of the block stands for.
std::string ChosenPath(const gui::MenuItem& entry);

} // namespace quillmor::history_menu

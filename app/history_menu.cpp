#include "app/history_menu.h"

#include <memory>

namespace quillmor::history_menu {

void Rebuild(gui::MenuItem& files, int lastFixed, const history::Entries& entries, const HandlerFor& onClear,
             const HandlerFor& onEntry) {
    // From the last down, so that every index below stays where it was.
    for (int i = files.Count() - 1; i > lastFixed; --i) files.Delete(i);
    if (entries.empty()) return;

    gui::MenuItem* clear = files.Add(std::make_unique<gui::MenuItem>("C&lear History"));
    clear->onClick = onClear(clear);
    files.Add(std::make_unique<gui::MenuItem>("-"));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        gui::MenuItem* item = files.Add(std::make_unique<gui::MenuItem>(history::HistoryMenuCaption(i, entries[i])));
        item->onClick = onEntry(item);
    }
}

std::string ChosenPath(const gui::MenuItem& entry) {
    // The caption is "&", one digit and a blank before the path: the list
    // never holds more than ten entries.
    return history::PathFromHistoryCaption(entry.Caption());
}

} // namespace quillmor::history_menu

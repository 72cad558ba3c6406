// The recent-database history and its File-menu entries: the list is the
// history's (history/history.h), the block of the menu is history_menu's.
#include "app/history_menu.h"
#include "app/ldb.h"

namespace history = quillmor::history;

void Tmainform::Histmaint(const std::string& path) {
    if (History) History->Histmaint(path);
}

void Tmainform::AddHistory() {
    // Not a static: its guard would start the threads library at start-up
    // (gui/CMakeLists.txt), and an empty list costs nothing to make.
    const history::Entries none;
    quillmor::history_menu::Rebuild(
        *Files, BaseMenuIndex, History ? History->entries() : none,
        [this](gui::MenuItem* item) { return Handler(&Tmainform::ClearHistory1Click, item); },
        [this](gui::MenuItem* item) { return Handler(&Tmainform::HistoryItemClick, item); });
}

void Tmainform::HistoryItemClick(TObject Sender) {
    if (!Sender.menuItem) return;
    SelectedFile = quillmor::history_menu::ChosenPath(*Sender.menuItem);
    if (Edit1.Text() != SelectedFile) Edit1.SetText(SelectedFile);
}

void Tmainform::ClearHistory1Click(TObject) {
    if (History) History->Clear();
    AddHistory();
}

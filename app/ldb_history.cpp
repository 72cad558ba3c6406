// The recent-database history and its File-menu entries.
#include "app/ldb.h"

#include <memory>

namespace history = quillmor::history;

void Tmainform::Histmaint(const std::string& path) {
    if (History) History->Histmaint(path);
}

void Tmainform::AddHistory() {
    // From the last down, so that every index below stays where it was.
    for (int i = Files->Count() - 1; i > BaseMenuIndex; --i) Files->Delete(i);
    if (!History || History->empty()) return;

    gui::MenuItem* clear = Files->Add(std::make_unique<gui::MenuItem>("C&lear History"));
    clear->onClick = Handler(&Tmainform::ClearHistory1Click, clear);
    Files->Add(std::make_unique<gui::MenuItem>("-"));
    const history::Entries& entries = History->entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        gui::MenuItem* item =
            Files->Add(std::make_unique<gui::MenuItem>(history::HistoryMenuCaption(i, entries[i])));
        item->onClick = Handler(&Tmainform::HistoryItemClick, item);
    }
}

void Tmainform::HistoryItemClick(TObject Sender) {
    if (!Sender.menuItem) return;
    // The caption is "&", one digit and a blank before the path: the list
    // never holds more than ten entries.
    SelectedFile = history::PathFromHistoryCaption(Sender.menuItem->Caption());
    if (Edit1.Text() != SelectedFile) Edit1.SetText(SelectedFile);
}

void Tmainform::ClearHistory1Click(TObject) {
    if (History) History->Clear();
    AddHistory();
}

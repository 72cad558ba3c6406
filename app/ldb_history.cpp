// The recent-database history and its File-menu entries.
#include "app/ldb.h"

void Tmainform::Histmaint(const std::string&) {}

void Tmainform::AddHistory() {}

void Tmainform::HistoryItemClick(TObject) {}

void Tmainform::ClearHistory1Click(TObject) {}

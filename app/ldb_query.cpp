// A query of the lock-file user library and the option buttons that start it.
#include "app/ldb.h"

void Tmainform::DoMain() {}

void Tmainform::Additems(const std::string& caption, const std::string& subItem) {
    ListView1.AddItem(caption, subItem);
}

void Tmainform::RB1Click(TObject) {}

void Tmainform::Turnbuttonsoff() {
    OptionSelected = false;
    Option = 0;
}

void Tmainform::Refresh1Click(TObject) {}

void Tmainform::Edit1Change(TObject) {}

void Tmainform::selbtnClick(TObject) {}

void Tmainform::Open1Click(TObject Sender) { selbtnClick(Sender); }

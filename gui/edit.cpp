// A one-line edit box that tells of real changes of its text.
#include "gui/controls.h"
#include "gui/fire.h"

#include <string>

namespace gui {

Edit::Edit(Container* parent, const Args& args) : lastText_(args.text) {
    CreateChild(parent, "EDIT", args.text, ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, args.bounds);
    ApplyArgs(args);
}

void Edit::SetText(const std::string& text) {
    Control::SetText(text);
    CheckChange(); // whether or not the edit control announced it
}

void Edit::OnCommand(WORD code) {
    if (code == EN_CHANGE) CheckChange();
}

void Edit::CheckChange() {
    std::string now = Text();
    if (now == lastText_) return;
    lastText_ = std::move(now);
    detail::Fire(onChange);
}

} // namespace gui

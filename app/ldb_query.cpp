// A query of the lock-file user library, the result list it fills, and the
// option buttons and the file dialog through which the user starts it.
#include "app/file_exists.h"
#include "app/ldb.h"
#include "app/program_bitmap.h"
#include "app/query_presenter.h"
#include "gui/dialogs.h"
#include "query/answer.h"
#include "query/regional_win.h"
#include "query/snapshot.h"
#include "resources/resource_ids.h"

#include <memory>
#include <string>

namespace query = quillmor::query;
namespace presenter = quillmor::presenter;

void Tmainform::DoMain() {
    const std::string path = Edit1.Text();
    // The path exactly as typed: a box of blanks is not empty.
    if (!FileExists(path)) {
        gui::ShowMessage(path.empty() ? std::string(" No Database File specified.")
                                      : "File " + path + " does not exist.");
        Edit1.SetFocus();
        Turnbuttonsoff();
        return;
    }
    DBName = path;
    // The path moves to the top of the history, and the File menu follows.
    Histmaint(Edit1.Text());
    AddHistory();
    ClearList();
    // The library may resize the array or store another one, or none, in
    // its place: everything below reads what UserArray holds now.
    const int32_t n = GetUsers(UserArray.address(), DBName.c_str(), Option);
    // The rows before the label: whatever n is, they are ready (or one row
    // says that there are too many) before anything else changes.
    auto rows = presenter::AnswerRows(n, Option, UserArray.get(), UserIndex, UserName,
                                      gui::ListView::kMaxOwnerDataRows);
    // An error answer leaves the time of the last good answer standing.
    if (n >= 0) {
        if (!regionalRead_) ReadRegional();
        Label1.SetText(query::SnapshotText(query::CurrentLocalDateTime(), Regional));
    }
    shown_ = std::make_shared<presenter::ShownRows>(std::move(rows));
    ShowRows();
}

void Tmainform::Additems(const std::string& caption, const std::string& subItem) {
    if (!shown_) shown_ = std::make_shared<presenter::ShownRows>();
    shown_->Add({caption, subItem});
    ShowRows();
}

void Tmainform::ClearList() {
    ListView1.Clear();
    shown_.reset();
}

void Tmainform::ShowRows() {
    std::shared_ptr<const presenter::ShownRows> rows = shown_;
    if (!rows || rows->Count() > gui::ListView::kMaxOwnerDataRows) return ClearList();
    ListView1.SetRows(static_cast<int>(rows->Count()),
                      [rows](int row, int column) { return rows->Text(row, column); });
}

void Tmainform::LoadBulbs() {
    ImageList1.Add(ProgramBitmap(IDB_BULB_OFF));
    ImageList1.Add(ProgramBitmap(IDB_BULB_ON));
}

void Tmainform::ReadRegional() {
    Regional = query::ReadRegionalSettings();
    regionalRead_ = true;
}

void Tmainform::RB1Click(TObject Sender) {
    auto* button = dynamic_cast<gui::BitButton*>(Sender.control);
    if (!button) return;
    Turnbuttonsoff();
    // Into the button's own glyph: OffGlyph and the other buttons keep theirs.
    ImageList1.GetBitmap(1, button->Glyph());
    button->RedrawGlyph();
    OptionSelected = true;
    Option = button->tag;
    // The snapshot label keeps the time of the last answer.
    ClearList();
    DoMain();
}

void Tmainform::Turnbuttonsoff() {
    for (gui::BitButton* b : {&but1, &but2, &but3, &but4}) b->SetGlyph(*OffGlyph);
    OptionSelected = false;
    Option = 0;
}

void Tmainform::Refresh1Click(TObject) {
    if (Option >= 1 && Option <= 8) DoMain();
}

void Tmainform::Edit1Change(TObject) {
    if (!OptionSelected) return;
    ClearList();
    Turnbuttonsoff();
}

void Tmainform::selbtnClick(TObject) {
    // One dialog for the whole run: it opens on the name and type chosen last.
    if (!OpenDialog1.Execute(Handle())) return;
    SelectedFile = OpenDialog1.FileName();
    // Replaced, and Edit1Change run, only when it differs, letter case included.
    Edit1.SetText(SelectedFile);
}

void Tmainform::Open1Click(TObject Sender) { selbtnClick(Sender); }

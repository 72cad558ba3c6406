// A query of the lock-file user library, the result list it fills, and the
// option buttons and the file dialog through which the user starts it.
#include "app/file_exists.h"
#include "app/ldb.h"
#include "app/program_bitmap.h"
#include "query/answer.h"
#include "query/regional_win.h"
#include "query/snapshot.h"
#include "resources/resource_ids.h"

#include <commctrl.h>

#include <optional>
#include <string>
#include <vector>

namespace query = quillmor::query;

namespace {

// The index range of the elements that can be read from `array`: empty
// unless it is a one-dimensional array of strings. The library may leave any
// array behind (or none), and SafeArrayGetElement copies an element of
// another type into the BSTR it is given as if it were one.
struct Readable {
    LONG first = 1, last = 0;
    bool Holds(LONG index) const { return index >= first && index <= last; }
};

Readable ReadableRange(SAFEARRAY* array) {
    Readable r;
    VARTYPE type = VT_EMPTY;
    if (!array || ::SafeArrayGetDim(array) != 1 || FAILED(::SafeArrayGetVartype(array, &type)) ||
        type != VT_BSTR)
        return r;
    LONG lower = 0, upper = -1;
    if (FAILED(::SafeArrayGetLBound(array, 1, &lower)) || FAILED(::SafeArrayGetUBound(array, 1, &upper)))
        return r;
    r.first = lower;
    r.last = upper;
    return r;
}

// Keeps a list view from painting while rows go in; it repaints whole when
// the scope ends, however it ends.
class HeldRedraw {
public:
    HeldRedraw(HWND list, std::size_t rows) : list_(list) {
        ::SendMessageA(list_, WM_SETREDRAW, FALSE, 0);
        ::SendMessageA(list_, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows), 0);
    }
    ~HeldRedraw() {
        ::SendMessageA(list_, WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(list_, nullptr, TRUE);
    }
    HeldRedraw(const HeldRedraw&) = delete;
    HeldRedraw& operator=(const HeldRedraw&) = delete;

private:
    HWND list_;
};

} // namespace

void Tmainform::DoMain() {
    // 1.
    const std::string path = Edit1.Text();
    // 2.-3. The path exactly as typed: a box of blanks is not empty.
    if (!FileExists(path)) {
        gui::ShowMessage(path.empty() ? std::string(" No Database File specified.")
                                      : "File " + path + " does not exist.");
        Edit1.SetFocus();
        Turnbuttonsoff();
        return;
    }
    // 4.
    DBName = path;
    // 5. The path moves to the top of the history, and the File menu follows.
    Histmaint(Edit1.Text());
    AddHistory();
    // 6.
    ListView1.Clear();
    // 7. The library may resize the array or store another one, or none, in
    //    its place: everything below reads what UserArray holds now.
    const int32_t n = GetUsers(UserArray.address(), DBName.c_str(), Option);
    // 8.-9. An error answer leaves the time of the last good answer standing.
    if (n >= 0) Label1.SetText(query::SnapshotText(query::CurrentLocalDateTime(), Regional));
    // 10.-11.
    const Readable readable = ReadableRange(UserArray.get());
    auto read = [this, &readable](int32_t index) -> std::optional<std::string> {
        UserIndex = index;
        LONG at = index;
        if (!readable.Holds(at) || FAILED(::SafeArrayGetElement(UserArray.get(), &at, UserName.out())))
            return std::nullopt;
        std::optional<std::string> bytes;
        // The library keeps 8-bit text inside the string: its bytes, never
        // past the string's own length (the row ends at the first zero).
        if (BSTR s = UserName.get())
            bytes.emplace(reinterpret_cast<const char*>(s), ::SysStringByteLen(s));
        UserName.reset();
        return bytes;
    };
    const std::vector<query::Row> rows = query::AnswerRows(n, Option, read);
    // Painted row by row, a list of 255 names takes seconds to fill; held
    // back, it fills in a moment and shows whole.
    const HeldRedraw held(ListView1.Handle(), rows.size());
    for (const query::Row& row : rows) Additems(row.caption, row.text);
}

void Tmainform::Additems(const std::string& caption, const std::string& subItem) {
    ListView1.AddItem(caption, subItem);
}

void Tmainform::LoadBulbs() {
    ImageList1.Add(ProgramBitmap(IDB_BULB_OFF));
    ImageList1.Add(ProgramBitmap(IDB_BULB_ON));
}

void Tmainform::ReadRegional() { Regional = query::ReadRegionalSettings(); }

void Tmainform::RB1Click(TObject Sender) {
    // 1.
    auto* button = dynamic_cast<gui::BitButton*>(Sender.control);
    if (!button) return;
    // 2.
    Turnbuttonsoff();
    // 3. Into the button's own glyph: OffGlyph and the other buttons keep theirs.
    ImageList1.GetBitmap(1, button->Glyph());
    button->RedrawGlyph();
    // 4.-5.
    OptionSelected = true;
    Option = button->tag;
    // 6. The snapshot label keeps the time of the last answer.
    ListView1.Clear();
    // 7.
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
    ListView1.Clear();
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

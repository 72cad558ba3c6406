#include "app/aboutp.h"

#include "app/layouts/aboutfrm.h"
#include "app/program_bitmap.h"
#include "gui/cursors.h"
#include "gui/dialogs.h"
#include "gui/graphics.h"
#include "gui/system_proc.h"
#include "resources/resource_ids.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

TAboutfrm* Aboutfrm = nullptr;

namespace {

namespace L = quillmor::layouts::aboutfrm;
using quillmor::layouts::Make;

// The address must leave room in the shell's 80-byte buffer for "mailto:"
// (7 characters), "?subject=Quillmor" (17) and the terminating zero.
constexpr std::size_t kMaxEmailLength = 55;
static_assert(std::string_view(L::kAuthorEmail).size() <= kMaxEmailLength,
              "the author's e-mail address has at most 55 characters");

constexpr std::string_view kMailtoPrefix = "mailto:";
constexpr std::string_view kMailSubject = "?subject=Quillmor";
constexpr std::size_t kMailBufferSize = 80;
constexpr char kBrowserError[] = "Can't open WEB Browser.";

constexpr std::size_t kMailUrlLength =
    kMailtoPrefix.size() + std::string_view(L::kAuthorEmail).size() + kMailSubject.size();
static_assert(kMailUrlLength < kMailBufferSize, "the mail link fits its buffer with its zero");

// The fixed mail link, zero-terminated; built once, when the program is built.
constexpr std::array<char, kMailUrlLength + 1> kMailUrl = [] {
    std::array<char, kMailUrlLength + 1> url{};
    std::size_t n = 0;
    for (std::string_view part : {kMailtoPrefix, std::string_view(L::kAuthorEmail), kMailSubject})
        for (char c : part) url[n++] = c;
    url[n] = '\0';
    return url;
}();

gui::FormArgs BoxArgs() {
    gui::FormArgs args;
    args.caption = L::kCaption;
    args.clientWidth = L::kClientWidth;
    args.clientHeight = L::kClientHeight;
    args.border = gui::BorderStyle::Dialog;
    args.systemMenu = false;
    args.minimizeBox = false;
    args.maximizeBox = false;
    return args;
}

// The box's container made from a container's item of its layout; the box
// itself for none.
gui::Container* ContainerOf(TAboutfrm* box, const L::Item* item) {
    if (item == L::kWindow) return box;
    if (item == &L::Panel1) return &box->Panel1;
    return nullptr; // a child window without a parent: its creation fails
}

// Where the layout's items of the box go, for quillmor::layouts::Make.
auto On(TAboutfrm* box) {
    return [box](const L::Item* parent) { return ContainerOf(box, parent); };
}

auto InFont(const L::Font& font) {
    return [&font](gui::Label::Args& args) {
        args.font.height = font.height;
        args.font.bold = font.bold;
        args.font.underline = font.underline;
        args.font.color = font.color;
        args.color = font.color;
    };
}

void OkKind(gui::BitButton::Args& args) {
    args.kind = gui::BitButton::Kind::Ok;
    args.glyph = ProgramBitmap(IDB_OK_KIND);
    args.isDefault = true;
    args.modalResult = gui::mrOk;
}

} // namespace

TAboutfrm::TAboutfrm()
    : gui::Form(BoxArgs()),
      Panel1(Make<gui::Panel>(On(this), L::Panel1)),
      Label1(Make<gui::Label>(On(this), L::Label1, InFont(L::kHeadingFont))),
      Label2(Make<gui::Label>(On(this), L::Label2)),
      Label3(Make<gui::Label>(On(this), L::Label3)),
      Label4(Make<gui::Label>(On(this), L::Label4)),
      Label5(Make<gui::Label>(On(this), L::Label5)),
      Label6(Make<gui::Label>(On(this), L::Label6)),
      Label7(Make<gui::Label>(On(this), L::Label7, InFont(L::kLinkFont))),
      Bevel1(Make<gui::Bevel>(On(this), L::Bevel1)),
      BitBtn1(Make<gui::BitButton>(On(this), L::BitBtn1, OkKind)) {
    onClose = [this](gui::CloseAction& action) { FormClose(this, action); };
    Label7.onClick = [this] { Label7Click(&Label7); };
    // Enter clicks OK; there is no cancel button, so Esc does nothing.
    SetDefaultButton(&BitBtn1);
    SetActiveControl(&BitBtn1);
    FormCreate(this);
}

void TAboutfrm::FormClose(TObject, gui::CloseAction&) {
    // The proposed action hides the box, so the modal showing returns first;
    // the box is deleted when the event loop next handles the request.
    Release();
}

void TAboutfrm::Label7Click(TObject) {
    char buffer[kMailBufferSize];
    std::copy(kMailUrl.begin(), kMailUrl.end(), buffer);
    using ShellExecuteFn = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
    const auto shellExecute = gui::SystemFunction<ShellExecuteFn>("shell32.dll", "ShellExecuteA");
    HINSTANCE result =
        shellExecute ? shellExecute(nullptr, "open", buffer, nullptr, nullptr, SW_SHOWNORMAL) : nullptr;
    // Values up to 32 are error codes (no association, file not found...).
    if (reinterpret_cast<INT_PTR>(result) <= 32) gui::ShowError(kBrowserError);
}

void TAboutfrm::FormCreate(TObject) {
    // A cursor from LoadCursor is shared by the module and never destroyed, so
    // the table may keep it for the program's life. A null handle (no such
    // resource) leaves no entry, and Label7 then shows the arrow.
    HCURSOR hand = LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDC_QUILLMOR_HAND));
    gui::ScreenCursors::Get().Set(IDC_QUILLMOR_HAND, hand);
    Label7.SetCursor(IDC_QUILLMOR_HAND);
}

#include "app/aboutp.h"

#include "app/layouts/aboutfrm.h"
#include "app/program_bitmap.h"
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
using quillmor::layouts::ArgsAt;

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

gui::Panel::Args PanelArgs(const L::Item& item) {
    auto args = ArgsAt<gui::Panel::Args>(item);
    args.bevel = gui::BevelKind::None;
    return args;
}

gui::Label::Args LabelArgs(const L::Item& item, const L::Font* font = nullptr) {
    auto args = ArgsAt<gui::Label::Args>(item);
    if (font) {
        args.font.height = font->height;
        args.font.bold = font->bold;
        args.font.underline = font->underline;
        args.font.color = font->color;
        args.color = font->color;
    }
    return args;
}

gui::Bevel::Args BevelArgs(const L::Item& item) { return ArgsAt<gui::Bevel::Args>(item); }

gui::BitButton::Args OkButtonArgs(const L::Item& item) {
    auto args = ArgsAt<gui::BitButton::Args>(item);
    args.kind = gui::BitButton::Kind::Ok;
    args.glyph = ProgramBitmap(IDB_OK_KIND);
    args.isDefault = true;
    args.modalResult = gui::mrOk;
    return args;
}

} // namespace

TAboutfrm::TAboutfrm()
    : gui::Form(BoxArgs()),
      Panel1(this, PanelArgs(L::Panel1)),
      Label1(&Panel1, LabelArgs(L::Label1, &L::kHeadingFont)),
      Label2(&Panel1, LabelArgs(L::Label2)),
      Label3(&Panel1, LabelArgs(L::Label3)),
      Label4(&Panel1, LabelArgs(L::Label4)),
      Label5(&Panel1, LabelArgs(L::Label5)),
      Label6(&Panel1, LabelArgs(L::Label6)),
      Label7(&Panel1, LabelArgs(L::Label7, &L::kLinkFont)),
      Bevel1(&Panel1, BevelArgs(L::Bevel1)),
      BitBtn1(&Panel1, OkButtonArgs(L::BitBtn1)) {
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

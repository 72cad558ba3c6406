#include "gui/dialogs.h"

#include "gui/application.h"
#include "gui/centre.h"
#include "gui/font.h"
#include "gui/handles.h"
#include "gui/modal_disabler.h"
#include "gui/system_proc.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

namespace gui {

// MB_TASKMODAL keeps every window of the thread from input while a box
// without an owner shows; with an owner, the owner is the one disabled.
void ShowMessage(const std::string& text) { ShowMessage(text, Application::Get().BoxOwner()); }

void ShowMessage(const std::string& text, HWND owner) {
    ::MessageBoxA(owner, text.c_str(), Application::Get().Title().c_str(), MB_OK | MB_TASKMODAL);
}

void ShowError(const std::string& text) { ShowError(text, Application::Get().BoxOwner()); }

void ShowError(const std::string& text, HWND owner) {
    ::MessageBoxA(owner, text.c_str(), "Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

// --- Confirm ----------------------------------------------------------------
//
// A dialog of our own: the system's message box cannot make Esc answer No
// while its close box answers Yes.

namespace {

constexpr int kIconId = 0x0014;
constexpr int kTextId = 0xFFFF;

struct ConfirmState {
    const std::string* text;
    detail::ThreadWindowsDisabler* others;
    UniqueFont font;
};

void EndConfirm(HWND dlg, ConfirmState* st, INT_PTR answer) {
    st->others->Restore(); // before the box goes, so that activation returns to them
    ::EndDialog(dlg, answer);
}

void LayOutConfirm(HWND dlg, ConfirmState* st) {
    // The layer's default font, as the forms have it.
    const LOGFONTA lf = ToLogFont(FontSpec{});
    st->font.reset(::CreateFontIndirectA(&lf));
    HFONT font = st->font.get();

    // The text's size with the box's font.
    RECT textRect{0, 0, 400, 0};
    {
        WindowDC dc(dlg);
        SelectGuard sel(dc.get(), font ? static_cast<HGDIOBJ>(font) : ::GetStockObject(DEFAULT_GUI_FONT));
        ::DrawTextA(dc.get(), st->text->c_str(), -1, &textRect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    }
    const int margin = 12, iconSize = 32, gap = 12, buttonW = 75, buttonH = 25, buttonGap = 8;
    const int textW = std::max(int(textRect.right), 60), textH = std::max(int(textRect.bottom), 13);
    const int contentW = std::max(iconSize + gap + textW, 2 * buttonW + buttonGap);
    const int clientW = margin + contentW + margin;
    const int topH = std::max(iconSize, textH);
    const int clientH = margin + topH + gap + buttonH + margin;

    HINSTANCE inst = Application::Get().Instance();
    auto make = [&](const char* cls, const char* text, DWORD style, int id, int x, int y, int w, int h) {
        HWND c = ::CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, dlg,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), inst, nullptr);
        if (c && font) ::SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return c;
    };
    HWND icon = make("STATIC", "", SS_ICON, kIconId, margin, margin, iconSize, iconSize);
    ::SendMessageA(icon, STM_SETICON, reinterpret_cast<WPARAM>(::LoadIconA(nullptr, IDI_QUESTION)), 0);
    make("STATIC", st->text->c_str(), SS_LEFT | SS_NOPREFIX, kTextId, margin + iconSize + gap,
         margin + (topH - textH) / 2, textW, textH);
    const int buttonsLeft = (clientW - (2 * buttonW + buttonGap)) / 2, buttonsTop = margin + topH + gap;
    HWND yes = make("BUTTON", "&Yes", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDYES, buttonsLeft, buttonsTop,
                    buttonW, buttonH);
    make("BUTTON", "&No", BS_PUSHBUTTON | WS_TABSTOP, IDNO, buttonsLeft + buttonW + buttonGap, buttonsTop, buttonW,
         buttonH);
    ::SendMessageA(dlg, DM_SETDEFID, IDYES, 0);

    // Outer size from the client size, centred on the screen.
    RECT r{0, 0, clientW, clientH};
    ::AdjustWindowRectEx(&r, static_cast<DWORD>(::GetWindowLongA(dlg, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongA(dlg, GWL_EXSTYLE)));
    const int w = int(r.right - r.left), h = int(r.bottom - r.top);
    const POINT at = CentredOnScreen(w, h);
    ::SetWindowPos(dlg, HWND_TOP, at.x, at.y, w, h, 0);
    ::SetFocus(yes);
}

INT_PTR CALLBACK ConfirmProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    auto* st = reinterpret_cast<ConfirmState*>(::GetWindowLongPtrA(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        ::SetWindowLongPtrA(dlg, DWLP_USER, lp);
        LayOutConfirm(dlg, reinterpret_cast<ConfirmState*>(lp));
        return FALSE; // the focus is set
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDYES:
            EndConfirm(dlg, st, IDYES);
            return TRUE;
        case IDNO:
        case IDCANCEL: // Esc
            EndConfirm(dlg, st, IDNO);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_CLOSE: // the close box and Alt+F4 answer as Yes does
        EndConfirm(dlg, st, IDYES);
        return TRUE;
    default:
        return FALSE;
    }
}

// An in-memory dialog template: no controls (they are made in WM_INITDIALOG),
// caption "Confirm", the system menu with its close box.
std::vector<WORD> ConfirmTemplate() {
    std::vector<WORD> t(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    auto* dt = reinterpret_cast<DLGTEMPLATE*>(t.data());
    dt->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    dt->dwExtendedStyle = WS_EX_DLGMODALFRAME;
    dt->cdit = 0;
    dt->cx = 150;
    dt->cy = 60;
    t.push_back(0); // no menu
    t.push_back(0); // the standard dialog class
    for (const char* p = "Confirm"; *p; ++p) t.push_back(static_cast<WORD>(*p));
    t.push_back(0);
    t.push_back(8); // point size
    for (const char* p = "MS Sans Serif"; *p; ++p) t.push_back(static_cast<WORD>(*p));
    t.push_back(0);
    return t;
}

} // namespace

bool Confirm(const std::string& text) { return Confirm(text, Application::Get().BoxOwner()); }

bool Confirm(const std::string& text, HWND owner) {
    std::vector<WORD> tmpl = ConfirmTemplate();
    // DLGTEMPLATE wants DWORD alignment; a vector of DWORDs gives it.
    std::vector<DWORD> aligned((tmpl.size() * sizeof(WORD) + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
    std::copy(tmpl.begin(), tmpl.end(), reinterpret_cast<WORD*>(aligned.data()));

    HWND active = ::GetActiveWindow();
    detail::ThreadWindowsDisabler others(nullptr);
    ConfirmState st{&text, &others, {}};
    INT_PTR answer = ::DialogBoxIndirectParamA(Application::Get().Instance(),
                                               reinterpret_cast<DLGTEMPLATE*>(aligned.data()), owner, &ConfirmProc,
                                               reinterpret_cast<LPARAM>(&st));
    others.Restore();
    if (active && ::IsWindow(active)) ::SetActiveWindow(active);
    // Only No says no; a box that could not even open does not hold the program.
    return answer != IDNO;
}

// --- OpenDialog -------------------------------------------------------------

OpenDialog::OpenDialog(const Args& args) : args_(args) {}

bool OpenDialog::Execute(HWND owner) {
    // "a|b|c|d" becomes "a\0b\0c\0d\0\0".
    std::string filter = args_.filter;
    std::replace(filter.begin(), filter.end(), '|', '\0');
    filter.push_back('\0');
    filter.push_back('\0');

    const size_t size = static_cast<size_t>(std::max(args_.maxPath, 1));
    std::vector<char> file(size, '\0');
    std::copy_n(fileName_.begin(), std::min(fileName_.size(), size - 1), file.begin());

    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.hInstance = Application::Get().Instance();
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = static_cast<DWORD>(filterIndex_);
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(size);
    ofn.lpstrTitle = args_.title.empty() ? nullptr : args_.title.c_str();
    ofn.lpstrDefExt = args_.defaultExt.empty() ? nullptr : args_.defaultExt.c_str();
    ofn.Flags = OFN_EXPLORER | (args_.hideReadOnly ? OFN_HIDEREADONLY : 0) | (args_.allowResize ? OFN_ENABLESIZING : 0);
    using OpenFn = BOOL(WINAPI*)(LPOPENFILENAMEA);
    const auto open = SystemFunction<OpenFn>("comdlg32.dll", "GetOpenFileNameA");
    if (!open || !open(&ofn)) return false; // cancelled: nothing remembered changes
    fileName_ = file.data();
    filterIndex_ = static_cast<int>(ofn.nFilterIndex);
    return true;
}

} // namespace gui

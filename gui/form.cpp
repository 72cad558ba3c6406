/*
 * Implements the top-level window of this layer: it is created hidden and centred, shown, closed
 * through a close handler, shown modally with its own message loop, and deleted later through a
 * posted message. The first form made becomes the Application's main form, and its destructor
 * clears that slot, removes it from the modal list and detaches its menu. Close and ShowModal
 * share modalResult_: while the form is modal, Close only sets a cancel result, and the loop runs
 * the close handler. Release posts kReleaseMessage, and HandleMessage deletes the object when that
 * message arrives; while the form is modal it sets releasePending_ instead, so the release happens
 * when ShowModal returns.
 */
#include "gui/form.h"

#include "gui/application.h"
#include "gui/centre.h"
#include "gui/controls.h"
#include "gui/fire.h"
#include "gui/modal_disabler.h"
#include "gui/window_classes.h"

#include <commctrl.h>

#include "win/failure.h"

#include <vector>

namespace gui {

namespace {
// Dialog borders get DS_MODALFRAME and no resize frame, so the minimize and maximize boxes apply
// only to sizeable forms.
DWORD FormStyle(const FormArgs& a) {
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
    if (a.systemMenu) style |= WS_SYSMENU;
    if (a.border == BorderStyle::Sizeable) {
        style |= WS_THICKFRAME;
        if (a.minimizeBox) style |= WS_MINIMIZEBOX;
        if (a.maximizeBox) style |= WS_MAXIMIZEBOX;
    } else {
        style |= DS_MODALFRAME;
    }
    return style;
}
DWORD FormExStyle(const FormArgs& a) {
    return WS_EX_CONTROLPARENT | (a.border == BorderStyle::Dialog ? WS_EX_DLGMODALFRAME : 0);
}
} // namespace

Form::Form(const FormArgs& args)
    : layoutHeld_(args.holdLayout), minW_(args.minOuterWidth), minH_(args.minOuterHeight) {
    Application& app = Application::Get();
    // The application is initialized on demand, so a form can be the first object made.
    if (!app.initialized_) app.Initialize(::GetModuleHandleA(nullptr));
    font_ = args.font;
    const DWORD style = FormStyle(args), ex = FormExStyle(args);
    int w = args.outerWidth, h = args.outerHeight;
    // If either outer dimension is zero, the client size is used. AdjustWindowRectEx grows it by
    // the caption and borders (no menu yet), and the client size is kept so that FitClientSize can
    // restore it later.
    if (!w || !h) {
        clientW_ = args.clientWidth;
        clientH_ = args.clientHeight;
        RECT r{0, 0, clientW_, clientH_};
        ::AdjustWindowRectEx(&r, style, FALSE, ex);
        w = int(r.right - r.left);
        h = int(r.bottom - r.top);
    }
    HWND owner = args.owner ? args.owner : app.BoxOwner();
    // Made where its first showing puts it, centred on the screen: moved
    // there only if its size changes before then.
    const POINT at = CentredOnScreen(w, h);
    // Passes this as the creation parameter. WndProc attaches the object on WM_NCCREATE, so hwnd_
    // is already set when this call returns, and the icon messages below can use it.
    HWND hwnd = ::CreateWindowExA(ex, detail::kFormClass, args.caption.c_str(), style, at.x, at.y, w, h, owner,
                                  nullptr, app.Instance(), this);
    if (!hwnd) throw quillmor::win::Failure("Cannot create the window " + args.caption);
    ::GetWindowRect(hwnd, &created_);
    if (args.icon) {
        ::SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(args.icon));
        ::SendMessageA(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(args.icon));
    }
    ApplyFont();
    // The main form is the one whose close ends the application.
    if (!app.MainForm()) app.SetMainForm(this);
}

Form::~Form() {
    Application& app = Application::Get();
    if (app.MainForm() == this) app.SetMainForm(nullptr);
    // Removes the form from the modal list, so the application no longer treats it as a box owner.
    std::erase(app.modalForms_, this);
    if (menu_) {
        // Breaks the menu's back link, so the menu no longer refers to a destroyed form.
        menu_->form_ = nullptr;
        if (hwnd_) ::SetMenu(hwnd_, nullptr); // the menu is its owner's, not the window's
        menu_ = nullptr;
    }
    tooltip_.reset();
}

LRESULT CALLBACK Form::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The form is bound as every control is, by its subclass, as soon as its
    // window exists; the class procedure is what lies beneath.
    if (msg == WM_NCCREATE) {
        // lpCreateParams is the Form pointer passed to CreateWindowExA.
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
        static_cast<Form*>(cs->lpCreateParams)->Attach(hwnd);
    }
    return ::DefWindowProcA(hwnd, msg, wp, lp);
}

void Form::Show() {
    if (!hwnd_) return;
    bool first = !shownOnce_;
    if (first) {
        shownOnce_ = true;
        RECT r;
        ::GetWindowRect(hwnd_, &r);
        // Only a size change since creation moves the window. For example, a menu bar set through
        // SetMenu makes FitClientSize grow the window, so it is centred again for its new size.
        if (!::EqualRect(&r, &created_)) {
            const POINT at = CentredOnScreen(int(r.right - r.left), int(r.bottom - r.top));
            ::SetWindowPos(hwnd_, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    ::ShowWindow(hwnd_, SW_SHOW);
    ::SetForegroundWindow(hwnd_);
    ::SetActiveWindow(hwnd_);
    // Initial focus is set only on the first showing; later activations restore the last focused
    // child through WM_ACTIVATE.
    if (first) FocusFirst();
    ::UpdateWindow(hwnd_);
}

void Form::Hide() {
    if (hwnd_) ::ShowWindow(hwnd_, SW_HIDE);
}

bool Form::Visible() const { return hwnd_ && ::IsWindowVisible(hwnd_); }

void Form::FocusFirst() {
    if (activeControl_ && activeControl_->Handle()) {
        ::SetFocus(activeControl_->Handle());
        return;
    }
    if (HWND first = ::GetNextDlgTabItem(hwnd_, nullptr, FALSE)) ::SetFocus(first);
    else ::SetFocus(hwnd_);
}

CloseAction Form::RunCloseHandler() {
    CloseAction action = CloseAction::Hide;
    if (onClose) {
        // The copy keeps the handler alive even if it reassigns onClose while it runs.
        auto handler = onClose;
        // A failure in the handler abandons the close: the window stays.
        if (!detail::Fire([&] { handler(action); })) return CloseAction::None;
    }
    return action;
}

void Form::Close() {
    // While the form is modal, a result already set (say mrOk) is kept; only an unset result
    // becomes mrCancel.
    if (modal_) {
        // The modal loop runs the close handler once it sees the result.
        if (modalResult_ == mrNone) modalResult_ = mrCancel;
        return;
    }
    switch (RunCloseHandler()) {
    case CloseAction::None:
        return;
    case CloseAction::Minimize:
        ::ShowWindow(hwnd_, SW_MINIMIZE);
        return;
    case CloseAction::Free:
        Hide();
        // Release only posts the deletion, so this object is still valid for the main-form check
        // below.
        Release();
        break;
    case CloseAction::Hide:
        Hide();
        break;
    }
    Application& app = Application::Get();
    if (app.MainForm() == this) app.Terminate();
}

int Form::ShowModal() {
    // A nested call, or a form without a window, returns mrNone at once.
    if (modal_ || !hwnd_) return mrNone;
    Application& app = Application::Get();
    // The window that was active is remembered so that it can be activated again when the modal
    // showing ends.
    HWND previous = ::GetActiveWindow();
    modal_ = true;
    modalResult_ = mrNone;
    // The boxes that open meanwhile belong to this form.
    struct ModalEntry {
        std::vector<Form*>& forms;
        Form* form;
        // The destructor removes the form from the modal list on every way out, including an
        // exception thrown from a handler.
        ~ModalEntry() { std::erase(forms, form); }
    } entry{app.modalForms_, this};
    app.modalForms_.push_back(this);
    CloseAction action = CloseAction::Hide;
    // The thread's other windows are disabled for the length of the loop; this form is then
    // enabled explicitly so that it takes input.
    detail::ThreadWindowsDisabler others(hwnd_);
    ::EnableWindow(hwnd_, TRUE);
    Show();
    for (;;) {
        // A result has been set. If the close handler answers None, the result is cleared and the
        // loop goes on.
        if (modalResult_ != mrNone) {
            action = RunCloseHandler();
            if (action != CloseAction::None) break;
            modalResult_ = mrNone;
        }
        // When the application terminates, for example because the main form closed, the loop ends
        // as a cancel.
        if (app.Terminated()) {
            modalResult_ = mrCancel;
            break;
        }
        MSG msg;
        // A false return is treated as WM_QUIT.
        if (!app.Pump().WaitAndDispatch(msg)) {
            // WM_QUIT belongs to the outer loop as well.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            if (modalResult_ == mrNone) modalResult_ = mrCancel;
            break;
        }
    }
    int result = modalResult_;
    others.Restore(); // before hiding, so that activation goes back to them
    // The earlier window is activated only if it still exists.
    if (previous && previous != hwnd_ && ::IsWindow(previous)) ::SetActiveWindow(previous);
    Hide();
    modal_ = false;
    // A Free action, or a Release made during the loop, is carried out now. modal_ is already
    // false, so HandleMessage will delete the form rather than defer again.
    if (action == CloseAction::Free || releasePending_) Release();
    return result;
}

void Form::SetModalResult(int result) { modalResult_ = result; }

void Form::Release() {
    if (modal_) {
        // The deletion waits for ShowModal, which still uses this object.
        releasePending_ = true;
        return;
    }
    releasePending_ = false;
    if (hwnd_) ::PostMessageA(hwnd_, detail::kReleaseMessage, 0, 0);
}

void Form::SetMenu(MainMenu* menu) {
    // The old menu's link to this form is cleared first.
    if (menu_) menu_->form_ = nullptr;
    menu_ = menu;
    if (menu_) {
        // The menu's former form drops its menu bar, so the menu is attached to one window at a
        // time.
        if (menu_->form_ && menu_->form_ != this) menu_->form_->DetachMenu();
        menu_->form_ = this;
    }
    // SetMenu lays the frame out and draws the bar itself: no DrawMenuBar.
    ::SetMenu(hwnd_, menu_ ? menu_->Handle() : nullptr);
    // The menu bar takes height from the client area, so a requested client size is fitted again.
    FitClientSize();
}

void Form::ReleaseLayout() {
    // Later calls do nothing.
    if (!layoutHeld_) return;
    layoutHeld_ = false;
    RealignTree();
}

void Form::DetachMenu() {
    if (hwnd_) ::SetMenu(hwnd_, nullptr);
    menu_ = nullptr;
}

void Form::FitClientSize() {
    // Forms sized by outer size (clientW_ or clientH_ is 0) keep that size.
    if (!clientW_ || !clientH_ || !hwnd_) return;
    RECT r{0, 0, clientW_, clientH_};
    ::AdjustWindowRectEx(&r, static_cast<DWORD>(::GetWindowLongA(hwnd_, GWL_STYLE)), menu_ != nullptr,
                         static_cast<DWORD>(::GetWindowLongA(hwnd_, GWL_EXSTYLE)));
    ::SetWindowPos(hwnd_, nullptr, 0, 0, int(r.right - r.left), int(r.bottom - r.top),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::SetToolHint(Control* c, const std::string& hint) {
    if (!c || !c->Handle() || !hwnd_) return;
    if (!tooltip_) {
        // With no tooltip window yet, an empty hint needs nothing to be created.
        if (hint.empty()) return;
        tooltip_.reset(::CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                                         WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                                         CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, Application::Get().Instance(),
                                         nullptr));
        if (!tooltip_) return;
    }
    // No TTF_SUBCLASS: the event loop relays the control's mouse messages
    // (Application's pump), so the control's messages cost no property
    // look-up in Wine's server.
    TTTOOLINFOA ti{};
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    // With TTF_IDISHWND, uId is the control's handle, so the tool covers the whole control and
    // needs no rectangle.
    ti.uFlags = TTF_IDISHWND;
    ti.hwnd = hwnd_;
    ti.uId = reinterpret_cast<UINT_PTR>(c->Handle());
    ti.lpszText = const_cast<char*>(hint.c_str());
    // An existing tool is deleted first, so a new hint replaces the old one. An empty hint stops
    // after the delete and leaves hinted_ false.
    if (c->hinted_) ::SendMessageA(tooltip_.get(), TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    c->hinted_ = !hint.empty() &&
                 ::SendMessageA(tooltip_.get(), TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)) != FALSE;
}

bool Form::PreTranslate(MSG& msg) {
    // Only keyboard messages are considered.
    if (!hwnd_ || msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
    // Accelerators are tried first, so menu shortcuts take precedence over dialog navigation.
    if (menu_)
        if (HACCEL accel = menu_->Accelerators(); accel && ::TranslateAcceleratorA(hwnd_, accel, &msg)) return true;
    if (msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) {
        auto usable = [](BitButton* b) {
            return b && b->Handle() && ::IsWindowVisible(b->Handle()) && ::IsWindowEnabled(b->Handle());
        };
        if (msg.wParam == VK_RETURN) {
            // Enter clicks the focused button, else the default button.
            auto* focused = dynamic_cast<BitButton*>(FromHandle(::GetFocus()));
            // The focused button must belong to this form, not to another form.
            if (focused && focused->ParentForm() == this && usable(focused)) {
                focused->Click();
                return true;
            }
            if (usable(defaultButton_)) {
                defaultButton_->Click();
                return true;
            }
        } else {
            if (usable(cancelButton_)) cancelButton_->Click();
            return true; // without a cancel button Esc does nothing
        }
    }
    // The remaining keys (Tab, arrows, access keys) go to IsDialogMessageA; a true result means it
    // consumed the message.
    return ::IsDialogMessageA(hwnd_, &msg) != FALSE;
}

LRESULT Form::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CLOSE:
        Close();
        return 0;
    case WM_COMMAND:
        // An lParam of zero means the command did not come from a control; control notifications
        // fall through to Container.
        if (lp == 0 && menu_) {
            // From the menu (0) or an accelerator (1).
            if (MenuItem* item = menu_->FindCommand(LOWORD(wp))) detail::Fire(item->onClick);
            return 0;
        }
        break;
    case WM_GETMINMAXINFO: {
        auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
        // A zero minimum leaves Windows' own minimum tracking size in place.
        if (minW_) mmi->ptMinTrackSize.x = minW_;
        if (minH_) mmi->ptMinTrackSize.y = minH_;
        return 0;
    }
    case DM_GETDEFID:
        // This reports the default button's id to the dialog manager; DC_HASDEFID in the high word
        // marks the id as valid.
        if (defaultButton_ && defaultButton_->Handle())
            return MAKELRESULT(::GetDlgCtrlID(defaultButton_->Handle()), DC_HASDEFID);
        return 0;
    case WM_ACTIVATE:
        // On deactivation the focused child is remembered, and the message still goes on to the
        // default handling.
        if (LOWORD(wp) == WA_INACTIVE) {
            HWND f = ::GetFocus();
            if (f && ::IsChild(hwnd_, f)) lastFocus_ = f;
            break;
        }
        // On activation focus returns to the remembered child if it still exists, and the default
        // handling is skipped.
        if (lastFocus_ && ::IsWindow(lastFocus_) && ::IsChild(hwnd_, lastFocus_)) ::SetFocus(lastFocus_);
        else FocusFirst();
        return 0;
    case WM_QUERYENDSESSION: {
        if (!onQueryEndSession) break;
        bool mayEnd = true;
        auto handler = onQueryEndSession;
        // A handler that fails does not hold the session up.
        detail::Fire([&] { mayEnd = handler(); });
        return mayEnd ? TRUE : FALSE;
    }
    case WM_ENDSESSION:
        // A wParam of TRUE means the session really ends.
        if (wp) detail::Fire(onEndSession);
        return 0;
    case WM_SETTINGCHANGE:
        detail::Fire(onSettingChange);
        // The message still reaches the default handling after the handler.
        break;
    case detail::kReleaseMessage:
        // A modal form is not deleted mid-loop; ShowModal releases it when the loop ends.
        if (modal_) {
            releasePending_ = true;
            return 0;
        }
        delete this; // nothing of this object is touched after this line
        return 0;
    default:
        break;
    }
    return Container::HandleMessage(msg, wp, lp);
}

} // namespace gui

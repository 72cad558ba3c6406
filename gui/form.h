// Forms: top-level windows with a creation step before showing, a close
// handler with a close action, modal showing and deferred release.
#pragma once

#include "gui/control.h"
#include "gui/menu.h"

#include <functional>
#include <string>

namespace gui {

class BitButton;

namespace detail {
void RegisterClasses(HINSTANCE instance); // gui/window_classes.h: registers the form's class
inline constexpr UINT kReleaseMessage = WM_APP + 0x51; // the deferred release of a form
} // namespace detail

enum class CloseAction { None, Hide, Free, Minimize };
enum class BorderStyle { Sizeable, Dialog };
enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

struct FormArgs {
    std::string caption;
    // Size: the outer size when outerWidth/outerHeight are given, else the client size.
    int outerWidth = 0, outerHeight = 0;
    int clientWidth = 0, clientHeight = 0;
    int minOuterWidth = 0, minOuterHeight = 0; // 0: no smallest size
    BorderStyle border = BorderStyle::Sizeable;
    bool systemMenu = true, minimizeBox = true, maximizeBox = true;
    HICON icon = nullptr;
    FontSpec font; // the default font of the form's controls
    // The window that owns the form; null: the application's box owner when
    // the form is made (the main form, or the modal form over it), if any.
    HWND owner = nullptr;
    // The controls are made where their layout puts them and laid out once,
    // by ReleaseLayout() when the form is whole (its menu bar included),
    // rather than again as each one comes: under Wine every move is a
    // round trip to its server.
    bool holdLayout = false;
};

class Form : public Container {
public:
    explicit Form(const FormArgs& args); // creates the window, hidden
    ~Form() override;

    // Shows the form centred on the screen (the first time) and activates it.
    void Show();
    void Hide();
    bool Visible() const;
    // The close request: runs onClose with the action Hide proposed, then
    // does what the action says. The main form's close ends the application.
    void Close();
    std::function<void(CloseAction&)> onClose;

    // Shows the form modally: the application's other windows take no input
    // until the modal result is set (or the form closes). Returns that result.
    int ShowModal();
    void SetModalResult(int result);

    // Deferred destruction: the form is destroyed (deleted) when the event
    // loop next handles the request, after the current handler has returned.
    // The form must have been created with new.
    void Release();

    // Attaches the menu bar; Windows lays the frame out anew for it.
    void SetMenu(MainMenu* menu);
    MainMenu* Menu() const { return menu_; }

    // Whether the layout is held (FormArgs::holdLayout) until ReleaseLayout,
    // which lays out the form and every container on it, parents first.
    bool LayoutHeld() const { return layoutHeld_; }
    void ReleaseLayout();

    // The button that Enter clicks / that Esc clicks.
    void SetDefaultButton(BitButton* b) { defaultButton_ = b; }
    void SetCancelButton(BitButton* b) { cancelButton_ = b; }
    // The control that takes the keyboard focus when the form is first shown.
    void SetActiveControl(Control* c) { activeControl_ = c; }

    // Keys of the form for the event loop: accelerators, Tab, access keys,
    // Enter and Esc. True when the message was used.
    bool PreTranslate(MSG& msg);

    // The tooltip of a control of this form: added, changed, or removed when empty.
    void SetToolHint(Control* c, const std::string& hint);
    HWND Tooltip() const { return tooltip_.get(); }

    // Windows announced a change of settings (WM_SETTINGCHANGE), e.g. the regional ones.
    std::function<void()> onSettingChange;

    // The end of the session is the program's to decide. onQueryEndSession
    // answers whether the session may end (WM_QUERYENDSESSION; unset: yes);
    // onEndSession runs when it does end (WM_ENDSESSION with TRUE), before
    // Windows goes on to destroy the windows.
    std::function<bool()> onQueryEndSession;
    std::function<void()> onEndSession;

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    friend class MainMenu;
    friend void detail::RegisterClasses(HINSTANCE);
    static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
    void DetachMenu();
    void FitClientSize(); // keeps a requested client size after the menu bar came
    // onClose with Hide proposed; None when the handler failed.
    CloseAction RunCloseHandler();
    void FocusFirst();
    MainMenu* menu_ = nullptr;
    UniqueWindow tooltip_;
    HWND lastFocus_ = nullptr;
    int clientW_ = 0, clientH_ = 0; // requested client size, or 0
    BitButton* defaultButton_ = nullptr;
    BitButton* cancelButton_ = nullptr;
    Control* activeControl_ = nullptr;
    int modalResult_ = mrNone;
    bool modal_ = false;
    bool shownOnce_ = false;
    bool releasePending_ = false; // Release() while modal: done when the modal show ends
    bool layoutHeld_ = false;
    RECT created_{}; // where the window was made, centred on the screen
    int minW_, minH_;
};


} // namespace gui

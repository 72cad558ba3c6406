#include "gui/application.h"

#include "gui/form.h"
#include "gui/window_classes.h"

#include <commctrl.h>

#include <exception>

namespace gui {

Application& Application::Get() {
    static Application app;
    return app;
}

void Application::Initialize(HINSTANCE instance) {
    if (initialized_) return;
    instance_ = instance ? instance : ::GetModuleHandleA(nullptr);
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&icc);
    detail::RegisterClasses(instance_);
    initialized_ = true;
}

HWND Application::BoxOwner() const {
    for (auto it = modalForms_.rbegin(); it != modalForms_.rend(); ++it)
        if ((*it)->Handle() && ::IsWindow((*it)->Handle())) return (*it)->Handle();
    if (mainForm_ && mainForm_->Handle() && ::IsWindow(mainForm_->Handle())) return mainForm_->Handle();
    return nullptr;
}

bool Application::Translate(MSG& msg) {
    if (!msg.hwnd) return false;
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
        // A control's hint: its form's tooltip follows the mouse over it
        // from the messages it is handed here, and the message goes on.
        Control* c = Control::FromHandle(msg.hwnd);
        if (Form* form = c && c->HasHint() ? c->ParentForm() : nullptr; form && form->Tooltip())
            ::SendMessageA(form->Tooltip(), TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
        return false;
    }
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
    auto* form = dynamic_cast<Form*>(Control::FromHandle(::GetAncestor(msg.hwnd, GA_ROOT)));
    return form && form->PreTranslate(msg);
}

void Application::Run() {
    // A request made before the loop (a failed start) ends it before the
    // user can work with the window.
    MSG msg;
    while (!terminated_ && pump_.WaitAndDispatch(msg)) {
    }
    terminated_ = false;
}

void Application::Terminate() {
    terminated_ = true;
    // Wakes a loop that waits in GetMessage so it sees the request.
    ::PostThreadMessageA(::GetCurrentThreadId(), WM_NULL, 0, 0);
}

void Application::ProcessMessages() {
    if (!pump_.DispatchPending()) terminated_ = true;
}

void Application::ShowErrorReport(const std::string& message) {
    std::string text = message + ".";
    ::MessageBoxA(BoxOwner(), text.c_str(), title_.c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void Application::ReportCurrentException() noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            ShowErrorReport(e.what());
        } catch (...) {
            ShowErrorReport("Unknown failure");
        }
    } catch (...) {
        // Showing the report itself failed (no memory): nothing more can be said.
    }
}

bool Application::Guard(const std::function<void()>& handler) noexcept {
    if (!handler) return true;
    try {
        handler();
        return true;
    } catch (...) {
        ReportCurrentException();
        return false;
    }
}

} // namespace gui

// The application object: title, event loop, termination, pending-message
// processing, and the error report for a failure that escapes a handler.
#pragma once

#include "gui/message_pump.h"

#include <windows.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace gui {

class Form;

class Application {
public:
    // The one application object of the process.
    static Application& Get();

    // Registers the window classes of this layer and initialises the common
    // controls. Call once, before the first form is created.
    // Forms call it themselves (with this module) when it was not called.
    void Initialize(HINSTANCE instance);
    HINSTANCE Instance() const { return instance_; }

    // Text of the taskbar button and caption of plain message boxes and error reports.
    void SetTitle(std::string title) { title_ = std::move(title); }
    const std::string& Title() const { return title_; }

    // The first form created becomes the main form; when it closes, Run() returns.
    Form* MainForm() const { return mainForm_; }
    void SetMainForm(Form* form) { mainForm_ = form; }

    // The owner of the boxes and forms that open now: the innermost form
    // shown modally, else the main form, once its window exists; null when
    // there is neither. An owned box gets no taskbar button of its own and
    // stays above the window it belongs to.
    HWND BoxOwner() const;

    // Runs the event loop until Terminate() or the main form closes.
    // Returns at once when Terminate() was asked before it started. The
    // request is used up when Run returns, so a later Run loops again.
    void Run();

    // Asks the application to end; takes effect when the event loop runs.
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Dispatches every window message pending for this thread, then returns.
    // A WM_QUIT among them asks the application to end.
    void ProcessMessages();

    // The pump every loop of the thread takes its messages through: the keys
    // of the form that a message is for are offered to that form first.
    MessagePump& Pump() { return pump_; }

    // The error report: caption Title(), error icon, one OK button, the
    // message followed by a full stop.
    void ShowErrorReport(const std::string& message);

    // Runs one event handler; a failure that escapes it becomes an error
    // report and the handler stops there. Window procedures call every
    // handler through this, so no exception unwinds through Windows.
    // True when the handler ran to its end.
    bool Guard(const std::function<void()>& handler) noexcept;
    // The error report of the exception being handled (inside a catch block).
    void ReportCurrentException() noexcept;

private:
    Application() = default;
    // Accelerators and dialog keys of the form; a hinted control's mouse
    // messages for its form's tooltip.
    static bool Translate(MSG& msg);

    friend class Form;
    HINSTANCE instance_ = nullptr;
    bool initialized_ = false;
    std::string title_;
    Form* mainForm_ = nullptr;
    std::vector<Form*> modalForms_; // shown modally now, innermost last
    bool terminated_ = false;
    MessagePump pump_{&Application::Translate};
};

} // namespace gui

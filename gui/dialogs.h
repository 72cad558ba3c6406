// Message boxes and the file-open dialog. All are modal and centred on the
// screen. A box belongs to an owner window: unless one is given, the
// application's box owner (Application::BoxOwner: the main form, or the modal
// form over it), so that it gets no taskbar button and stays above that window.
#pragma once

#include <windows.h>

#include <string>

namespace gui {

// Plain message box: caption the application title, no icon, one "OK" button.
void ShowMessage(const std::string& text);
void ShowMessage(const std::string& text, HWND owner);

// Confirmation box: caption "Confirm", question icon, "&Yes" (default, Enter)
// and "&No" (Esc). Closing it with its own close box or Alt+F4 answers as
// "&Yes" does. True unless the answer is "&No".
bool Confirm(const std::string& text);
bool Confirm(const std::string& text, HWND owner);

// Error box: caption "Error", error icon, one "OK" button.
void ShowError(const std::string& text);
void ShowError(const std::string& text, HWND owner);

// A file-open dialog object that lives as long as its owner: each time it
// opens it shows the file name and the file type chosen last; a cancelled
// dialog changes neither.
class OpenDialog {
public:
    struct Args {
        std::string title;
        // "Description|pattern|Description|pattern", as in a filter line.
        std::string filter;
        std::string defaultExt;
        bool hideReadOnly = true;
        bool allowResize = true;
        int maxPath = MAX_PATH; // 260, the terminating zero included
    };
    explicit OpenDialog(const Args& args);
    // Shows the dialog; true when the user chose a file.
    bool Execute(HWND owner);
    const std::string& FileName() const { return fileName_; }

private:
    Args args_;
    std::string fileName_;
    int filterIndex_ = 1; // the file type chosen last, from 1
};

} // namespace gui

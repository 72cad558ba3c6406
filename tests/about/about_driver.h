// Driving one About box as a user does: the box runs its modal loop on the
// test's own thread while a script on a helper thread looks at its windows,
// moves the mouse, clicks and types.
#pragma once

#include "app/aboutp.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

namespace about_test {

// The windows of one box, read on the thread that owns them before its
// modal loop starts, so that scripts never touch the objects themselves.
struct BoxWindows {
    HWND box, Panel1, Label1, Label2, Label3, Label4, Label5, Label6, Label7, Bevel1, BitBtn1;
};
BoxWindows WindowsOf(TAboutfrm& box);

// Settles the GUI thread: a timer of a hidden window of that thread counts
// its ticks. Windows hands out a timer tick only when no posted or input
// message is waiting, so two ticks after an input mean it has been handled,
// with everything it posted.
class Ticker {
public:
    Ticker(); // on the GUI thread
    ~Ticker();
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;
    // From the script's thread: true once the GUI thread has caught up (or
    // the modal showing has returned).
    bool Settle();

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    HWND window_ = nullptr;
    std::atomic<long> ticks_{0};
};

// Shows `box` modally on this thread and runs `script` on a helper thread
// meanwhile; the script starts once the box is visible. A script that
// leaves the box open fails the test and the box is closed with its OK
// button. Returns the modal result.
int ShowModalWith(TAboutfrm& box, const std::function<void(const BoxWindows&)>& script);

// True once the modal showing that the script runs beside has returned.
bool ModalReturned();

// Real mouse input at a point of the screen.
bool MoveMouseTo(POINT screen);
void ClickMouse(POINT screen);
// The centre of a window on the screen, and a point of a window's client area.
POINT CentreOf(HWND w);
POINT ClientToScreenPoint(HWND w, int x, int y);
// The shape of the pointer as the user sees it now.
HCURSOR PointerShape();

// A window's rectangle in the client coordinates of `reference`.
RECT RectIn(HWND w, HWND reference);

// The mailto: association of this Wine prefix for one test: taken away or
// replaced by a command, and put back as it was when the object dies.
class MailtoAssociation {
public:
    MailtoAssociation();
    ~MailtoAssociation();
    MailtoAssociation(const MailtoAssociation&) = delete;
    MailtoAssociation& operator=(const MailtoAssociation&) = delete;
    // No program handles mailto: links. True when none is left.
    bool Remove();
    // `command` ("%1" stands for the link) handles mailto: links.
    bool Set(const std::string& command);

private:
    bool saved_ = false;
};

// The folder of the test program, with a trailing backslash.
std::string ProgramFolder();

} // namespace about_test

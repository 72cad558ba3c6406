// Driving one About box as a user does: the box runs its modal loop on the
// test's own thread while a script on a helper thread looks at its windows,
// moves the mouse, clicks and types (with tests/support/win_driver.h).
#pragma once

#include "app/aboutp.h"

#include <windows.h>

#include <functional>
#include <string>

namespace about_test {

// The windows of one box, read on the thread that owns them before its
// modal loop starts, so that scripts never touch the objects themselves.
struct BoxWindows {
    HWND box, Panel1, Label1, Label2, Label3, Label4, Label5, Label6, Label7, Bevel1, BitBtn1;
};
BoxWindows WindowsOf(TAboutfrm& box);

// Shows `box` modally on this thread and runs `script` on a helper thread
// meanwhile; the script starts once the box is visible. A script that
// leaves the box open fails the test and the box is closed with its OK
// button. Returns the modal result.
int ShowModalWith(TAboutfrm& box, const std::function<void(const BoxWindows&)>& script);

// True once the modal showing that the script runs beside has returned.
bool ModalReturned();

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

} // namespace about_test

// Unit aboutp: the About box TAboutfrm - the program's name and version, its
// release date, its author and a mail link to the author. It is created anew
// for each showing and destroys itself after it closes; only the hand
// cursor's entry in the screen's cursor table outlives it.
#pragma once

#include "app/sender.h"
#include "gui/controls.h"
#include "gui/form.h"

class TAboutfrm : public gui::Form {
public:
    // Builds the layout hidden, then runs FormCreate. Create it with new:
    // FormClose deletes it by the deferred release.
    TAboutfrm();

    // The layout, in declaration order; Panel1 holds all the others.
    gui::Panel Panel1;
    gui::Label Label1;
    gui::Label Label2;
    gui::Label Label3;
    gui::Label Label4;
    gui::Label Label5;
    gui::Label Label6;
    gui::Label Label7;
    gui::Bevel Bevel1;
    gui::BitButton BitBtn1;

    // Leaves the close action as it is and requests the deferred release.
    void FormClose(TObject Sender, gui::CloseAction& Action);
    // Asks the shell to open the mail link; tells the user when it cannot.
    void Label7Click(TObject Sender);
    // Registers the hand cursor (resource and table number 8888) and gives it to Label7.
    void FormCreate(TObject Sender);
};

// The box last opened from Help > About. It releases itself after closing,
// so the pointer is stale once its modal showing has returned.
extern TAboutfrm* Aboutfrm;

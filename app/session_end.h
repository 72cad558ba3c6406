// The program's answer to the end of the Windows session.
#pragma once

#include "gui/form.h"

// The main window never objects to the end of the session, and when it ends
// the program ends at once: no close question is asked and the history file
// keeps what it held when the program started.
void EndWithTheSession(gui::Form& mainWindow);

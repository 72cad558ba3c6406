#include "app/session_end.h"

#include <windows.h>

void EndWithTheSession(gui::Form& mainWindow) {
    mainWindow.onQueryEndSession = [] { return true; };
    // Ended before Windows destroys the window: a close handler run by that
    // teardown could ask its question or write the file.
    mainWindow.onEndSession = [] { ::TerminateProcess(::GetCurrentProcess(), 0); };
}

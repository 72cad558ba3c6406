// The program entry: the application, its title, the main window and the event loop.
#include "app/ldb.h"
#include "gui/application.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    gui::Application& app = gui::Application::Get();
    app.Initialize(instance);
    app.SetTitle("Quillmor");
    // Lives until the process ends; the end of the process reclaims it.
    mainform = new Tmainform();
    app.Run();
    return 0;
}

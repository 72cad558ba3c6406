// The main window as quillmor.exe makes it, with what a test gives in place
// of the machine, so tests can drive it from another process as a user would.
//
//   --windir PATH     the Windows directory, given as GetWindowsDirectoryA
//                     gives it (the size needed when it does not fit)
//   --windir-fails    Windows gives no directory
//   --log FILE        each release step appended as "<step> loaded=<0|1>",
//                     and "end loaded=<0|1>" after the event loop, where
//                     loaded tells whether msldbusr.dll is still in the process
//   --extra-loads N   the library loaded N more times once the window is up
#include "app/ldb.h"
#include "gui/application.h"
#include "tests/support/mainform_options.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
std::string g_log;

void Log(const std::string& step) {
    if (g_log.empty()) return;
    if (FILE* f = std::fopen(g_log.c_str(), "ab")) {
        std::fprintf(f, "%s loaded=%d\n", step.c_str(), ::GetModuleHandleA(DLLName) ? 1 : 0);
        std::fclose(f);
    }
}
} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    MainformOptions options;
    int extraLoads = 0;
    for (int i = 1; i < __argc; ++i) {
        const std::string arg = __argv[i];
        if (arg == "--windir" && i + 1 < __argc) {
            const std::string dir = __argv[++i];
            options.getWindowsDirectory = [dir](char* buffer, UINT size) -> UINT {
                if (dir.size() + 1 > size) return static_cast<UINT>(dir.size() + 1);
                std::memcpy(buffer, dir.c_str(), dir.size() + 1);
                return static_cast<UINT>(dir.size());
            };
        } else if (arg == "--windir-fails") {
            options.getWindowsDirectory = [](char*, UINT) -> UINT { return 0; };
        } else if (arg == "--log" && i + 1 < __argc) {
            g_log = __argv[++i];
        } else if (arg == "--extra-loads" && i + 1 < __argc) {
            extraLoads = std::atoi(__argv[++i]);
        }
    }
    options.onRelease = [](std::string_view step) { Log(std::string(step)); };

    gui::Application& app = gui::Application::Get();
    app.Initialize(instance);
    app.SetTitle("Quillmor");
    mainform = new Tmainform(options);
    for (int i = 0; i < extraLoads; ++i) ::LoadLibraryA(mainform->DLLFile.c_str());
    app.Run();
    Log("end");
    return 0;
}

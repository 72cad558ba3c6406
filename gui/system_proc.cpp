#include "gui/system_proc.h"

#include "gui/handles.h"

#include <map>
#include <string>

namespace gui {

FARPROC SystemProc(const char* dll, const char* name) {
    static std::map<std::string, UniqueModule> loaded;
    auto it = loaded.find(dll);
    if (it == loaded.end()) {
        // By full path: a DLL of that name beside the program or in the
        // working folder is never the one loaded.
        char dir[MAX_PATH] = {};
        const UINT n = ::GetSystemDirectoryA(dir, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return nullptr;
        const std::string path = std::string(dir, n) + "\\" + dll;
        UniqueModule module(::LoadLibraryA(path.c_str()));
        if (!module) return nullptr;
        it = loaded.emplace(dll, std::move(module)).first;
    }
    return ::GetProcAddress(it->second.get(), name);
}

} // namespace gui

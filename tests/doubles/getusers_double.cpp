// A stand-in for msldbusr.dll with a working LDBUser_GetUsers whose answers a
// test sets, and which records its calls and its attach and detach.
#include "app/ldbusr_api.h"
#include "tests/doubles/double_api.h"

#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::int32_t g_result = 0;
std::vector<std::string> g_names;
std::int32_t g_calls = 0;
std::int32_t g_lastOption = 0;
std::string g_lastDatabase;

void Log(const std::string& line) {
    char path[MAX_PATH] = {};
    if (!::GetEnvironmentVariableA("QUILLMOR_DOUBLE_LOG", path, sizeof path)) return;
    if (FILE* f = std::fopen(path, "ab")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

void ReadAnswerFromEnvironment() {
    char text[4096] = {};
    if (!::GetEnvironmentVariableA("QUILLMOR_DOUBLE_ANSWER", text, sizeof text)) return;
    std::string s(text);
    const auto colon = s.find(':');
    g_result = std::atoi(s.substr(0, colon).c_str());
    g_names.clear();
    if (colon == std::string::npos) return;
    std::string rest = s.substr(colon + 1);
    for (std::size_t start = 0;;) {
        const auto comma = rest.find(',', start);
        g_names.push_back(rest.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

// The library's way of storing a name: the ANSI bytes and a zero byte inside
// the string, not 16-bit text.
BSTR AnsiString(const std::string& name) {
    return ::SysAllocStringByteLen(name.c_str(), static_cast<UINT>(name.size()));
}

} // namespace

extern "C" std::int32_t WINAPI LDBUser_GetUsers(SAFEARRAY** users, const char* database,
                                                std::int32_t option) {
    ++g_calls;
    g_lastOption = option;
    g_lastDatabase = database ? database : "";
    Log("call " + std::to_string(option) + " " + g_lastDatabase);
    if (!g_names.empty() && users && *users) {
        SAFEARRAYBOUND bound{static_cast<ULONG>(g_names.size()), 1};
        if (FAILED(::SafeArrayRedim(*users, &bound))) return -4;
        for (LONG i = 0; i < static_cast<LONG>(g_names.size()); ++i) {
            LONG index = i + 1;
            BSTR s = AnsiString(g_names[i]);
            ::SafeArrayPutElement(*users, &index, s); // stores a copy
            ::SysFreeString(s);
        }
    }
    return g_result;
}

extern "C" __declspec(dllexport) void __cdecl Double_SetAnswer(std::int32_t result, std::int32_t count,
                                                               const char* const* names) {
    g_result = result;
    g_names.assign(names, names + count);
}

extern "C" __declspec(dllexport) std::int32_t __cdecl Double_CallCount() { return g_calls; }
extern "C" __declspec(dllexport) std::int32_t __cdecl Double_LastOption() { return g_lastOption; }
extern "C" __declspec(dllexport) const char* __cdecl Double_LastDatabase() {
    return g_lastDatabase.c_str();
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        ReadAnswerFromEnvironment();
        Log("attach");
    } else if (reason == DLL_PROCESS_DETACH) {
        Log("detach");
    }
    return TRUE;
}

// A stand-in for msldbusr.dll that loads but lacks LDBUser_GetUsers.
#include <windows.h>

extern "C" __declspec(dllexport) int __cdecl LDBUser_SomethingElse() { return 0; }

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

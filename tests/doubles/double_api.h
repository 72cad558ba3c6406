// The extra exports of the test doubles of msldbusr.dll, for tests that load
// the double in their own process (GetModuleHandleA on its path, then
// GetProcAddress), and the environment that drives a double out of process.
//
// Environment, read when the double is attached:
//   QUILLMOR_DOUBLE_LOG     a file to which the double appends one line per
//                           event: "attach", "call <option> <database>",
//                           "detach".
//   QUILLMOR_DOUBLE_ANSWER  the answer of every call: "<n>" or
//                           "<n>:<name>,<name>,..." (the names fill elements
//                           1.. of the array, resized to hold them).
#pragma once

#include <cstdint>

extern "C" {
// Sets the answer of later calls: the result n and the computer names that
// fill elements 1..count of the result array.
typedef void(__cdecl* TDouble_SetAnswer)(std::int32_t result, std::int32_t count,
                                        const char* const* names);
// How often LDBUser_GetUsers was called, and with what the last time.
typedef std::int32_t(__cdecl* TDouble_CallCount)();
typedef std::int32_t(__cdecl* TDouble_LastOption)();
typedef const char*(__cdecl* TDouble_LastDatabase)();
}

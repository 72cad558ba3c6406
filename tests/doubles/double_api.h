// The control exports of the recording stand-in for msldbusr.dll (built as
// <QUILLMOR_DOUBLES_DIR>/getusers/msldbusr.dll), for tests that load it in
// their own process (GetModuleHandleA on its path, then GetProcAddress), and
// the environment that drives it out of process.
//
// Each call of LDBUser_GetUsers records what it was handed, does to the
// result array what the fate says, stores the elements set so far (if the
// fate keeps a string array) and gives the answer set.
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

// What a call does with the array whose address it is handed.
enum DoubleFate : std::int32_t {
    kFateResize = 0,     // resized in place to the elements set, which fill 1..count
    kFateReplace = 1,    // destroyed; a new array 1..count holds the elements
    kFateNull = 2,       // destroyed; null stored in its place
    kFateUntouched = 3,  // left exactly as handed over
    kFateNotStrings = 4, // destroyed; a new array of 32-bit integers 1..count
    kFateZeroBased = 5,  // destroyed; a new string array 0..count-1 holds the elements
};

extern "C" {
// Sets the answer of later calls: the result n and the computer names that
// fill elements 1..count of the result array, as zero-terminated 8-bit text.
typedef void(__cdecl* TDouble_SetAnswer)(std::int32_t result, std::int32_t count,
                                        const char* const* names);
// Sets the result of later calls only, keeping the elements.
typedef void(__cdecl* TDouble_SetResult)(std::int32_t n);
// Element `index` (from 1) of the elements stored by later calls: `length`
// bytes at `bytes`, stored as they are in the string (no zero added); null
// `bytes` stores an element that holds no string. Elements 1..count are
// stored, count being the highest index set; an index of 0 clears them all.
typedef void(__cdecl* TDouble_SetElement)(std::int32_t index, const char* bytes,
                                          std::uint32_t length);
typedef void(__cdecl* TDouble_SetArrayFate)(std::int32_t fate);
// How often LDBUser_GetUsers was called, and with what the last time (a null
// database reads "(null)").
typedef std::int32_t(__cdecl* TDouble_CallCount)();
typedef std::int32_t(__cdecl* TDouble_LastOption)();
typedef const char*(__cdecl* TDouble_LastDatabase)();
// The array the last call was handed, and the one it left in its place.
typedef void*(__cdecl* TDouble_LastArrayIn)();
typedef void*(__cdecl* TDouble_LastArrayOut)();
typedef std::int32_t(__cdecl* TDouble_LastArrayInWasNull)();
}

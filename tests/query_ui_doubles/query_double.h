// The control exports of the query tests' msldbusr.dll. A test that loaded the
// library through the main window resolves them with GetProcAddress on the
// module it finds by path.
//
// Each call of LDBUser_GetUsers records what it was handed, does to the
// result array what the fate says, stores the elements set so far (if the
// fate keeps a string array) and gives the answer set.
#pragma once

#include <cstdint>

// What a call does with the array whose address it is handed.
enum QDoubleFate : std::int32_t {
    kFateResize = 0,     // resized in place to the elements set, which fill 1..count
    kFateReplace = 1,    // destroyed; a new array 1..count holds the elements
    kFateNull = 2,       // destroyed; null stored in its place
    kFateUntouched = 3,  // left exactly as handed over
    kFateNotStrings = 4, // destroyed; a new array of 32-bit integers 1..count
    kFateZeroBased = 5,  // destroyed; a new string array 0..count-1 holds the elements
};

extern "C" {
// The result of later calls.
typedef void(__cdecl* TQDouble_SetAnswer)(std::int32_t n);
// Element `index` (from 1) of the elements stored by later calls: `length`
// bytes at `bytes`, stored as they are in the string (no zero added); null
// `bytes` stores an element that holds no string. Elements 1..count are
// stored, count being the highest index set; an index of 0 clears them all.
typedef void(__cdecl* TQDouble_SetElement)(std::int32_t index, const char* bytes, std::uint32_t length);
typedef void(__cdecl* TQDouble_SetArrayFate)(std::int32_t fate);
typedef std::int32_t(__cdecl* TQDouble_Calls)();
typedef std::int32_t(__cdecl* TQDouble_LastOption)();
typedef const char*(__cdecl* TQDouble_LastDatabase)();
// The array the last call was handed, and the one it left in its place.
typedef void*(__cdecl* TQDouble_LastArrayIn)();
typedef void*(__cdecl* TQDouble_LastArrayOut)();
typedef std::int32_t(__cdecl* TQDouble_LastArrayInWasNull)();
}

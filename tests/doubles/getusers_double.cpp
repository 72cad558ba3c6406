// A stand-in for msldbusr.dll whose answers, elements and treatment of the
// result array a test sets, and which records its calls and its attach and
// detach (double_api.h).
#include "msldbusr/api.h"
#include "tests/doubles/double_api.h"

#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// The result every later call returns; set from the environment at attach, then by
// Double_SetAnswer or Double_SetResult.
std::int32_t g_answer = 0;
// One of the DoubleFate values; a value LDBUser_GetUsers does not list falls to its default branch
// and leaves the array untouched.
std::int32_t g_fate = kFateResize;
// An element with no value becomes a null string in the array the call leaves.
std::vector<std::optional<std::string>> g_elements; // element i at i - 1
std::int32_t g_calls = 0;
std::int32_t g_lastOption = 0;
std::string g_lastDatabase;
// What the last call found at *users and what it left there, kept only as addresses for tests to
// compare and never dereferenced here.
void* g_lastArrayIn = nullptr;
bool g_lastArrayInWasNull = false;
void* g_lastArrayOut = nullptr;

// Opens, appends and closes the file for each line, so lines outlast however the process ends and
// several loads of the double add to one file; with QUILLMOR_DOUBLE_LOG unset nothing is written.
void Log(const std::string& line) {
    char path[MAX_PATH] = {};
    if (!::GetEnvironmentVariableA("QUILLMOR_DOUBLE_LOG", path, sizeof path)) return;
    if (FILE* f = std::fopen(path, "ab")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// A name as the library stores it: its 8-bit bytes and a zero byte.
std::string Name(std::string_view name) {
    // The zero byte becomes part of the stored bytes: SysAllocStringByteLen later copies size()
    // bytes, so "PC" gives a three-byte string ending in zero.
    return std::string(name) + '\0';
}

// "3" sets the answer to 3 and leaves no elements; "2:A,B" sets 2 and the elements "A" and "B",
// each with its zero byte. Text before the colon that is no number gives 0 through atoi, "2:"
// gives one empty element, and an unset variable keeps the defaults.
void ReadAnswerFromEnvironment() {
    char text[4096] = {};
    if (!::GetEnvironmentVariableA("QUILLMOR_DOUBLE_ANSWER", text, sizeof text)) return;
    const std::string s(text);
    const auto colon = s.find(':');
    g_answer = std::atoi(s.substr(0, colon).c_str());
    g_elements.clear();
    if (colon == std::string::npos) return;
    const std::string rest = s.substr(colon + 1);
    for (std::size_t start = 0;;) {
        const auto comma = rest.find(',', start);
        // When no comma is left, comma - start is huge and substr takes the rest of the text.
        g_elements.emplace_back(Name(rest.substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

// The bytes go into the string as they are: the library's 8-bit text, not
// 16-bit text.
BSTR Element(const std::optional<std::string>& bytes) {
    // An element with no value becomes a null BSTR, which the array stores as an element that
    // holds no string.
    if (!bytes)
        return nullptr;
    return ::SysAllocStringByteLen(bytes->data(), static_cast<UINT>(bytes->size()));
}

// Element i of g_elements goes to index first + i, so first 1 gives indices 1..count and first 0
// gives 0..count-1.
void Fill(SAFEARRAY* array, LONG first) {
    for (std::size_t i = 0; i < g_elements.size(); ++i) {
        LONG index = first + static_cast<LONG>(i);
        BSTR s = Element(g_elements[i]);
        ::SafeArrayPutElement(array, &index, s); // stores its own copy
        ::SysFreeString(s);
    }
}

// A one-dimensional array with as many elements as g_elements holds, starting at first; with no
// elements it is created empty.
SAFEARRAY* NewArray(VARTYPE type, LONG first) {
    SAFEARRAYBOUND bound{static_cast<ULONG>(g_elements.size()), first};
    return ::SafeArrayCreate(type, 1, &bound);
}

} // namespace

// Records the call, then applies g_fate to *users and returns g_answer; the fate changes the
// result only when a resize fails.
extern "C" std::int32_t WINAPI LDBUser_GetUsers(SAFEARRAY** users, const char* database,
                                                std::int32_t option) {
    ++g_calls;
    g_lastOption = option;
    g_lastDatabase = database ? database : "(null)";
    g_lastArrayInWasNull = !users || !*users;
    g_lastArrayIn = users ? *users : nullptr;
    Log("call " + std::to_string(option) + " " + g_lastDatabase);
    // With no place to read or write an array, the call returns before any fate applies or
    // g_lastArrayOut changes.
    if (!users)
        return g_answer;

    switch (g_fate) {
    case kFateResize:
        // A null array or no elements leaves the array as it was handed; otherwise it gets exactly
        // count elements from 1, e.g. two names give bounds 1..2 whatever its size was.
        if (*users && !g_elements.empty()) {
            SAFEARRAYBOUND bound{static_cast<ULONG>(g_elements.size()), 1};
            // On failure no element is written and the call returns kCantRedimArray instead of the
            // answer.
            if (FAILED(::SafeArrayRedim(*users, &bound)))
                return quillmor::msldbusr::kCantRedimArray;
            Fill(*users, 1);
        }
        break;
    case kFateReplace:
    case kFateZeroBased: {
        ::SafeArrayDestroy(*users);
        const LONG first = g_fate == kFateReplace ? 1 : 0;
        *users = NewArray(VT_BSTR, first);
        // If the array could not be created, *users stays null and nothing is filled.
        if (*users)
            Fill(*users, first);
        break;
    }
    case kFateNull:
        ::SafeArrayDestroy(*users);
        *users = nullptr;
        break;
    case kFateNotStrings:
        ::SafeArrayDestroy(*users);
        *users = NewArray(VT_I4, 1);
        // Testing *users on each pass stops the loop at once when creation failed; each of the
        // count elements gets the same integer.
        for (LONG i = 1; *users && i <= static_cast<LONG>(g_elements.size()); ++i) {
            LONG value = 0x41414141; // "AAAA", were it read as text
            ::SafeArrayPutElement(*users, &i, &value);
        }
        break;
    // Reached by kFateUntouched and by any fate value not listed above.
    default: // kFateUntouched
        break;
    }
    // Taken after the fate: the new array for the replacing fates, null for kFateNull, and the
    // handed array otherwise.
    g_lastArrayOut = *users;
    return g_answer;
}

extern "C" __declspec(dllexport) void __cdecl Double_SetAnswer(std::int32_t result, std::int32_t count,
                                                               const char* const* names) {
    // Replaces the answer and every element; each name gains a zero byte, unlike in
    // Double_SetElement, and a count of zero or less leaves no elements.
    g_answer = result;
    g_elements.clear();
    for (std::int32_t i = 0; i < count; ++i)
        g_elements.emplace_back(Name(names[i]));
}

extern "C" __declspec(dllexport) void __cdecl Double_SetResult(std::int32_t n) {
    g_answer = n;
}

// Sets one element and leaves the rest: with no elements, index 3 with "AB" gives elements 1 and 2
// holding no string and element 3 holding those two bytes. Index 0 or below clears every element.
extern "C" __declspec(dllexport) void __cdecl Double_SetElement(std::int32_t index,
                                                                const char* bytes,
                                                                std::uint32_t length) {
    if (index <= 0) {
        g_elements.clear();
        return;
    }
    const auto at = static_cast<std::size_t>(index);
    if (at > g_elements.size())
        g_elements.resize(at);
    if (bytes)
        g_elements[at - 1] = std::string(bytes, length);
    else
        g_elements[at - 1].reset();
}

extern "C" __declspec(dllexport) void __cdecl Double_SetArrayFate(std::int32_t fate) {
    g_fate = fate;
}
extern "C" __declspec(dllexport) std::int32_t __cdecl Double_CallCount() { return g_calls; }
extern "C" __declspec(dllexport) std::int32_t __cdecl Double_LastOption() { return g_lastOption; }
// The pointer stays valid only until the next call replaces g_lastDatabase.
extern "C" __declspec(dllexport) const char* __cdecl Double_LastDatabase() {
    return g_lastDatabase.c_str();
}
extern "C" __declspec(dllexport) void* __cdecl Double_LastArrayIn() {
    return g_lastArrayIn;
}
extern "C" __declspec(dllexport) void* __cdecl Double_LastArrayOut() {
    return g_lastArrayOut;
}
extern "C" __declspec(dllexport) std::int32_t __cdecl Double_LastArrayInWasNull() {
    return g_lastArrayInWasNull ? 1 : 0;
}

// The environment is read once, at load, so an answer from QUILLMOR_DOUBLE_ANSWER holds until a
// Double_Set export changes it.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        ReadAnswerFromEnvironment();
        Log("attach");
    } else if (reason == DLL_PROCESS_DETACH) {
        Log("detach");
    }
    return TRUE;
}

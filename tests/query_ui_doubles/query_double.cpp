// A stand-in for msldbusr.dll whose answers, elements and treatment of the
// result array the test sets (query_double.h).
#include "app/ldbusr_api.h"
#include "tests/query_ui_doubles/query_double.h"

#include <windows.h>
#include <oleauto.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The value every call of LDBUser_GetUsers returns, set by QDouble_SetAnswer; only a failed resize
// returns something else (-4).
std::int32_t g_answer = 0;
// Starts as kFateResize, so a test that never sets a fate has the array it hands over resized in
// place.
std::int32_t g_fate = kFateResize;
// An empty optional is an element that holds no string; Element turns it into a null BSTR.
std::vector<std::optional<std::string>> g_elements; // element i at i - 1
// These record each call for the QDouble_ query exports and keep their values until a later call
// overwrites them; g_calls only grows.
std::int32_t g_calls = 0;
std::int32_t g_lastOption = 0;
std::string g_lastDatabase;
void* g_lastArrayIn = nullptr;
bool g_lastArrayInWasNull = false;
void* g_lastArrayOut = nullptr;

// The bytes go into the string as they are: the library's 8-bit text.
BSTR Element(const std::optional<std::string>& bytes) {
    if (!bytes) return nullptr;
    // The length is passed explicitly, so the bytes are copied as they are, embedded zeros
    // included, and no widening to UTF-16 happens.
    return ::SysAllocStringByteLen(bytes->data(), static_cast<UINT>(bytes->size()));
}

// Element i goes to index first + i: with first 1 and three elements that is 1, 2, 3, and with
// first 0 it is 0, 1, 2. The array must already span those indexes.
void Fill(SAFEARRAY* array, LONG first) {
    for (std::size_t i = 0; i < g_elements.size(); ++i) {
        LONG index = first + static_cast<LONG>(i);
        BSTR s = Element(g_elements[i]);
        ::SafeArrayPutElement(array, &index, s); // stores its own copy
        ::SysFreeString(s);
    }
}

SAFEARRAY* NewArray(VARTYPE type, LONG first) {
    // One dimension of as many elements as are set, starting at first; with none set the array has
    // no elements.
    SAFEARRAYBOUND bound{static_cast<ULONG>(g_elements.size()), first};
    return ::SafeArrayCreate(type, 1, &bound);
}

} // namespace

extern "C" std::int32_t WINAPI LDBUser_GetUsers(SAFEARRAY** users, const char* database,
                                                std::int32_t option) {
    // Counted before any check, so a call handed no address still counts.
    ++g_calls;
    g_lastOption = option;
    // A null database is recorded as the text "(null)", so QDouble_LastDatabase always has a
    // string to return.
    g_lastDatabase = database ? database : "(null)";
    g_lastArrayInWasNull = !users || !*users;
    g_lastArrayIn = users ? *users : nullptr;
    // With no address there is no array to treat; g_lastArrayOut keeps the previous call's value.
    if (!users) return g_answer;

    switch (g_fate) {
    case kFateResize:
        // Resizing needs both a handed array and at least one element; otherwise the array is left
        // as handed, just as with kFateUntouched.
        if (*users && !g_elements.empty()) {
            SAFEARRAYBOUND bound{static_cast<ULONG>(g_elements.size()), 1};
            // On failure the call returns before g_lastArrayOut is updated.
            if (FAILED(::SafeArrayRedim(*users, &bound))) return -4;
            Fill(*users, 1);
        }
        break;
    case kFateReplace:
    case kFateZeroBased: {
        ::SafeArrayDestroy(*users);
        const LONG first = g_fate == kFateReplace ? 1 : 0;
        *users = NewArray(VT_BSTR, first);
        // If creation failed, *users stays null and nothing is filled.
        if (*users) Fill(*users, first);
        break;
    }
    case kFateNull:
        ::SafeArrayDestroy(*users);
        *users = nullptr;
        break;
    case kFateNotStrings:
        ::SafeArrayDestroy(*users);
        *users = NewArray(VT_I4, 1);
        // The loop stops at once if creation failed; every index 1..count gets the same integer.
        for (LONG i = 1; *users && i <= static_cast<LONG>(g_elements.size()); ++i) {
            LONG value = 0x41414141; // "AAAA", were it read as text
            ::SafeArrayPutElement(*users, &i, &value);
        }
        break;
    default: // kFateUntouched
        break;
    }
    // Whatever now sits at the address, null included, is what QDouble_LastArrayOut reports.
    g_lastArrayOut = *users;
    return g_answer;
}

extern "C" __declspec(dllexport) void __cdecl QDouble_SetAnswer(std::int32_t n) { g_answer = n; }

extern "C" __declspec(dllexport) void __cdecl QDouble_SetElement(std::int32_t index, const char* bytes,
                                                                 std::uint32_t length) {
    // Any index of 0 or below clears every element.
    if (index <= 0) {
        g_elements.clear();
        return;
    }
    // Growing leaves the skipped slots empty: setting index 3 first gives elements 1 and 2 that
    // hold no string.
    if (static_cast<std::size_t>(index) > g_elements.size()) g_elements.resize(static_cast<std::size_t>(index));
    if (bytes)
        g_elements[static_cast<std::size_t>(index) - 1] = std::string(bytes, length);
    else
        g_elements[static_cast<std::size_t>(index) - 1].reset();
}

extern "C" __declspec(dllexport) void __cdecl QDouble_SetArrayFate(std::int32_t fate) { g_fate = fate; }
extern "C" __declspec(dllexport) std::int32_t __cdecl QDouble_Calls() { return g_calls; }
extern "C" __declspec(dllexport) std::int32_t __cdecl QDouble_LastOption() { return g_lastOption; }
// The pointer stays valid only until a later call reassigns g_lastDatabase.
extern "C" __declspec(dllexport) const char* __cdecl QDouble_LastDatabase() { return g_lastDatabase.c_str(); }
extern "C" __declspec(dllexport) void* __cdecl QDouble_LastArrayIn() { return g_lastArrayIn; }
extern "C" __declspec(dllexport) void* __cdecl QDouble_LastArrayOut() { return g_lastArrayOut; }
extern "C" __declspec(dllexport) std::int32_t __cdecl QDouble_LastArrayInWasNull() {
    return g_lastArrayInWasNull ? 1 : 0;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

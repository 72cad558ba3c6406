// The lock-file user library binding, without a window: the library loaded
// from its full path, its one entry point resolved and checked against the
// declared prototype, the result array made, and all of it released. What
// the user must be told goes through the caller's `Tell`, before anything
// acquired is released, as the program's failures are reported.
#pragma once

#include "msldbusr/api.h"
#include "win/unique_handle.h"

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

// The file name of the library, looked for in the Windows directory only.
inline constexpr char DLLName[] = "msldbusr.dll";
// The entry point resolved in the library.
inline constexpr char GetUsersFunc[] = "LDBUser_GetUsers";

// The entry point as the program calls it: stdcall, arguments pushed last to
// first and removed by the callee.
typedef int32_t(WINAPI* TGetUsers)(SAFEARRAY** users, const char* database, int32_t option);
static_assert(std::is_same_v<TGetUsers, decltype(&LDBUser_GetUsers)>,
              "TGetUsers must match the library's own prototype");

// The resolved entry point; null while no library is bound.
extern TGetUsers GetUsers;

namespace quillmor::binding {

using Tell = std::function<void(const std::string& message)>;

// The size of the buffer that holds the library's path: at most 254
// characters and the terminating zero.
inline constexpr std::size_t kPathBufferSize = 255;

// `path` in a zero-filled buffer of kPathBufferSize bytes. A longer path
// would not fit with its zero; cut short it would name another file, so it
// is refused: null after telling so.
std::unique_ptr<char[]> PathBuffer(const std::string& path, const Tell& tell);

// Loads the library at `path`; a null owner after telling so.
win::UniqueModule Load(const char* path, const Tell& tell);

// Resolves `name` in `library` into GetUsers; false after telling so.
bool Resolve(HMODULE library, const std::string& name, const Tell& tell);

// The result array: one string element at index 1 (`bound` is set to it);
// a null owner after telling so.
win::UniqueSafeArray CreateResultArray(SAFEARRAYBOUND& bound, const Tell& tell);

// Releases `library` until it is gone from the process (the library itself,
// or a hook, may have loaded it again) and forgets GetUsers; `afterEach`
// runs after each reference released.
void Release(HMODULE library, const std::function<void()>& afterEach);

// Destroys `array` and gives SafeArrayDestroy's result.
HRESULT DestroyResultArray(win::UniqueSafeArray& array);

} // namespace quillmor::binding

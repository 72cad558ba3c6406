/*
 * Each step of binding the user library reports its failure through `tell` and returns null or
 * false, leaving cleanup to the caller. PathBuffer copies the path, Load loads the library,
 * Resolve stores its entry point in the global GetUsers, and CreateResultArray makes a one-string
 * array. Release frees the library and clears GetUsers.
 */
#include "app/binding.h"

#include <cstring>

TGetUsers GetUsers = nullptr;

namespace quillmor::binding {

std::unique_ptr<char[]> PathBuffer(const std::string& path, const Tell& tell) {
    // With a 255-byte buffer, a 254-character path still leaves the last byte zero, and a
    // 255-character one is refused.
    if (path.size() >= kPathBufferSize) {
        tell(path + " is longer than 254 characters.");
        return nullptr;
    }
    auto buffer = std::make_unique<char[]>(kPathBufferSize); // zero-filled
    std::memcpy(buffer.get(), path.data(), path.size());
    return buffer;
}

win::UniqueModule Load(const char* path, const Tell& tell) {
    win::UniqueModule library(::LoadLibraryA(path));
    if (!library) tell("Could not obtain DLL handle");
    return library;
}

bool Resolve(HMODULE library, const std::string& name, const Tell& tell) {
    // GetUsers is assigned even when the lookup fails, so after a failed Resolve it is null.
    GetUsers = reinterpret_cast<TGetUsers>(reinterpret_cast<void*>(::GetProcAddress(library, name.c_str())));
    if (!GetUsers) tell(std::string("Can't locate function ") + GetUsersFunc);
    return GetUsers != nullptr;
}

win::UniqueSafeArray CreateResultArray(SAFEARRAYBOUND& bound, const Tell& tell) {
    bound.lLbound = 1;
    bound.cElements = 1;
    win::UniqueSafeArray array(::SafeArrayCreate(VT_BSTR, 1, &bound));
    if (!array) tell("Can't create safeArray");
    return array;
}

void Release(HMODULE library, const std::function<void()>& afterEach) {
    GetUsers = nullptr;
    // The loop stops at the first FreeLibrary that fails, which happens once the module is no
    // longer loaded; a null library skips it entirely.
    while (library && ::FreeLibrary(library))
        if (afterEach) afterEach();
}

// release() hands the array over first, so the owner does not destroy it a second time.
HRESULT DestroyResultArray(win::UniqueSafeArray& array) { return ::SafeArrayDestroy(array.release()); }

} // namespace quillmor::binding

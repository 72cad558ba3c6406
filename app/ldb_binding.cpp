// The lock-file user library binding: the library is loaded from the Windows
// directory once, while the main window is created, together with the one
// result array; both are released when the window's close is confirmed.
#include "app/file_exists.h"
#include "app/ldb.h"

#include <cstring>

TGetUsers GetUsers = nullptr;

namespace {
// The size of DLLPathZ: the library path may hold at most 254 characters.
constexpr std::size_t kPathBufferSize = 255;
} // namespace

bool Tmainform::LoadDLLandCreateSafe() {
    GetUsersName = GetUsersFunc;
    if (!DLLexists()) return false;

    // A longer path would not fit the buffer with its terminating zero; cut
    // short it would name another file, so it is refused instead.
    if (DLLFile.size() >= kPathBufferSize) {
        gui::ShowMessage(DLLFile + " is longer than 254 characters.");
        return false;
    }
    DLLPathZ = std::make_unique<char[]>(kPathBufferSize); // zero-filled
    std::memcpy(DLLPathZ.get(), DLLFile.data(), DLLFile.size());

    DLLHandle.reset(::LoadLibraryA(DLLPathZ.get()));
    if (!DLLHandle) {
        gui::ShowMessage("Could not obtain DLL handle");
        DLLPathZ.reset();
        return false;
    }

    GetUsers = reinterpret_cast<TGetUsers>(
        reinterpret_cast<void*>(::GetProcAddress(DLLHandle.get(), GetUsersName.c_str())));
    if (!GetUsers) {
        gui::ShowMessage(std::string("Can't locate function ") + GetUsersFunc);
        UnLoadDLL();
        return false;
    }

    ArrayBound.lLbound = 1;
    ArrayBound.cElements = 1;
    UserArray.reset(::SafeArrayCreate(VT_BSTR, 1, &ArrayBound));
    if (!UserArray) {
        gui::ShowMessage("Can't create safeArray");
        UnLoadDLL();
        return false;
    }
    return true;
}

bool Tmainform::DLLexists() {
    const bool exists = FileExists(DLLFile);
    if (!exists) gui::ShowMessage(DLLFile + " does not exist.");
    return exists;
}

void Tmainform::UnLoadDLL() {
    // The library may have been loaded more than once in the process (by the
    // library itself, or by a hook): release until it is gone.
    HMODULE library = DLLHandle.release();
    GetUsers = nullptr;
    while (library && ::FreeLibrary(library)) {
        NoteRelease("FreeLibrary");
        gui::Application::Get().ProcessMessages();
    }
    DLLPathZ.reset();
}

void Tmainform::DestroySafeArray() {
    DestroyResult = ::SafeArrayDestroy(UserArray.release());
    NoteRelease("DestroySafeArray");
    if (DestroyResult != S_OK) gui::ShowMessage("Could't destroy SafeArray");
}

void Tmainform::NoteRelease(std::string_view step) {
    if (options_.onRelease) options_.onRelease(step);
}

// The lock-file user library binding: the library is loaded from the Windows
// directory once, while the main window is created, together with the one
// result array; both are released when the window's close is confirmed. The
// work is the binding's (app/binding.h); the window tells the user.
#include "app/binding.h"
#include "app/file_exists.h"
#include "app/ldb.h"
#include "gui/application.h"
#include "gui/dialogs.h"

namespace binding = quillmor::binding;

namespace {
// Each failure is told in a plain message box.
void Tell(const std::string& message) { gui::ShowMessage(message); }
} // namespace

bool Tmainform::LoadDLLandCreateSafe() {
    GetUsersName = GetUsersFunc;
    if (!DLLexists()) return false;

    DLLPathZ = binding::PathBuffer(DLLFile, Tell);
    if (!DLLPathZ) return false;
    DLLHandle = binding::Load(DLLPathZ.get(), Tell);
    if (!DLLHandle) {
        DLLPathZ.reset();
        return false;
    }
    if (!binding::Resolve(DLLHandle.get(), GetUsersName, Tell)) {
        UnLoadDLL();
        return false;
    }
    UserArray = binding::CreateResultArray(ArrayBound, Tell);
    if (!UserArray) {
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
    // Pending messages are handled after each reference released.
    binding::Release(DLLHandle.release(), [this] {
        if (seams_) seams_->LibraryReleased();
        gui::Application::Get().ProcessMessages();
    });
    DLLPathZ.reset();
}

void Tmainform::DestroySafeArray() {
    DestroyResult = binding::DestroyResultArray(UserArray);
    if (seams_) seams_->ArrayDestroyed();
    if (DestroyResult != S_OK) gui::ShowMessage("Could't destroy SafeArray");
}

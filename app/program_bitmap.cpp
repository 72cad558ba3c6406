/*
 * Loads bitmap `id` from the application's instance, else from the executable's own module.
 */
#include "app/program_bitmap.h"

#include "gui/application.h"

#include <windows.h>

gui::Bitmap ProgramBitmap(int id) {
    HINSTANCE instance = gui::Application::Get().Instance();
    return gui::Bitmap::FromResource(instance ? instance : ::GetModuleHandleA(nullptr), id);
}

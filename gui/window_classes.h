// The window classes of this layer: the form's, whose procedure binds the
// form to its window as soon as the window exists, and the plain classes of
// panels and bevels, which are subclassed as the system's controls are.
// Application::Initialize registers them.
#pragma once

#include <windows.h>

namespace gui::detail {

void RegisterClasses(HINSTANCE instance);
inline constexpr const char* kFormClass = "QuillmorForm";
inline constexpr const char* kPanelClass = "QuillmorPanel";
inline constexpr const char* kBevelClass = "QuillmorBevel";

} // namespace gui::detail

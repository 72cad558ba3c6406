/*
 * Registers three window classes that share an arrow cursor and button-face background: the
 * form's, run by Form::WndProc, and the panels' and bevels', run by DefWindowProcA until
 * subclassed.
 */
#include "gui/window_classes.h"

#include "gui/form.h"

namespace gui::detail {

void RegisterClasses(HINSTANCE instance) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));

    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &Form::WndProc;
    wc.lpszClassName = kFormClass;
    ::RegisterClassExA(&wc);

    // Panels and bevels are subclassed like the system's controls.
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &::DefWindowProcA;
    wc.lpszClassName = kPanelClass;
    ::RegisterClassExA(&wc);

    // Only the name changes, so bevels get the panel settings.
    wc.lpszClassName = kBevelClass;
    ::RegisterClassExA(&wc);
}

} // namespace gui::detail

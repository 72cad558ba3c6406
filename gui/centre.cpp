/*
 * Computes the top-left corner that centres a window on the primary screen.
 */
#include "gui/centre.h"

namespace gui {

POINT CentredOnScreen(int width, int height) {
    return POINT{(::GetSystemMetrics(SM_CXSCREEN) - width) / 2, (::GetSystemMetrics(SM_CYSCREEN) - height) / 2};
}

} // namespace gui

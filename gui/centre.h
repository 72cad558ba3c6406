// Where a window stands when it is centred on the screen.
#pragma once

#include <windows.h>

namespace gui {

// The top-left corner of a window of outer size width x height centred on
// the primary screen.
POINT CentredOnScreen(int width, int height);

} // namespace gui

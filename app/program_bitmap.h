// The program's own bitmaps (resources/resource_ids.h).
#pragma once

#include "gui/graphics.h"

// Bitmap resource `id` of the program's module; empty when it has none.
gui::Bitmap ProgramBitmap(int id);

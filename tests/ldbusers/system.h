// The platform half of ldbusers that these tests run on, for the tests of
// its sources (the core's own tests hand it sources of their own).
#pragma once

#ifdef _WIN32
#include "ldbusers/windows/platform_win.h"
#else
#include "ldbusers/linux/platform_linux.h"
#endif

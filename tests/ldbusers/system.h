// The platform half of ldbusers that these tests run on, for the tests of
// its functions (the core's own tests hand it sources of their own).
#pragma once

#include "ldbusers/modes/platform_half.h"
#ifndef _WIN32
#include "ldbusers/linux/platform_linux.h"
#endif

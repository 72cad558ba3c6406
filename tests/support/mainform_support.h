// Helpers for tests that run the main window in their own process.
#pragma once

#include "app/ldb.h"
#include "tests/support/mainform_options.h"

#include <string>

namespace quillmor::testing {

// Initialises the application object once per process, with its title.
void InitializeApplicationOnce();

// Options that give the main window `dir` as its Windows directory, in the
// contract of GetWindowsDirectoryA.
MainformOptions WindowsDirectoryOptions(const std::string& dir);

} // namespace quillmor::testing

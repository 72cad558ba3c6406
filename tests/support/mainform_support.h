// Helpers for tests that run the main window in their own process.
#pragma once

#include "app/ldb.h"
#include "gui/form.h"

#include <functional>
#include <string>

namespace quillmor::testing {

// Initialises the application object once per process, with its title.
void InitializeApplicationOnce();

// Options that give the main window `dir` as its Windows directory, in the
// contract of GetWindowsDirectoryA.
MainformOptions WindowsDirectoryOptions(const std::string& dir);

// Dispatches this thread's messages as the event loop does, the form's keys
// included, until `condition` holds or the deadline passes.
bool PumpForm(gui::Form& form, const std::function<bool()>& condition);

} // namespace quillmor::testing

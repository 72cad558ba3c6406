// One run of ldbusers once its command line is read.
#pragma once

#include "ldbusers/base/options.h"
#include "ldbusers/base/exit_status.h"

namespace quillmor::ldbusers {

// Surveys the databases and writes the answer to standard output, or waits
// until nobody is connected; failures go to standard error, one line each.
// Answers the exit status: Done, Unreadable (a database that could not be
// read), OutputFailed (the answer that could not be written), WaitTimedOut,
// or --check's and -r's own.
ExitStatus run(const Options& options);

} // namespace quillmor::ldbusers

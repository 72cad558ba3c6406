// One run of ldbusers once its command line is read.
#pragma once

#include "ldbusers/command_line.h"

namespace quillmor::ldbusers {

// Surveys the databases and writes the answer to standard output, or waits
// until nobody is connected; failures go to standard error, one line each.
// Answers the exit status: 0, 1 (an unknown --encoding), 2 (a database that
// could not be read) or 3 (--wait-empty timed out).
int run(const Options& options);

} // namespace quillmor::ldbusers

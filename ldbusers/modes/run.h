// One run of ldbusers once its command line is read.
#pragma once

#include "ldbusers/base/options.h"
#include "ldbusers/base/exit_status.h"
#include "ldbusers/model/sources.h"
#include "ldbusers/modes/watch.h"

namespace quillmor::ldbusers {

// The platform as main hands it to a run: its sources, and the loop that
// drives --watch.
struct Platform {
    Sources sources;
    WatchLoop watch;
};

// Surveys the databases and writes the answer to standard output, or waits
// until nobody is connected; failures go to standard error, one line each.
// Answers the exit status: Done, Unreadable (a database that could not be
// read), OutputFailed (the answer that could not be written), WaitTimedOut,
// or --check's and -r's own.
ExitStatus run(const Options& options, const Platform& platform);

} // namespace quillmor::ldbusers

// --wait-empty: waits until nobody is connected to a database and nobody
// has its files open, or until the time is up, showing on a terminal who is
// still in. Platform-free.
#pragma once

#include "ldbusers/text/encoding.h"
#include "ldbusers/model/sources.h"
#include "ldbusers/base/exit_status.h"
#include "ldbusers/base/options.h"
#include "ldbusers/base/text_of.h"

namespace quillmor::ldbusers {

// Done once the database is empty, WaitTimedOut when --timeout ran out,
// Unreadable when it could not be read.
ExitStatus wait_empty(const Options& options, const TextOf& text, const Terminal& terminal,
                      const Sources& sources);

} // namespace quillmor::ldbusers

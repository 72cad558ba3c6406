// From the library's reading of a lock file and a header page to ldbusers'
// rows. Platform-free: user locks are tested through a callback.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lockfile/header_page.h"
#include "lockfile/lock_records.h"
#include "lockfile/user_query.h"
#include "report.h"

namespace quillmor::ldbusers {

// The rows of every record, in record order. Nothing when a test of a lock
// failed: the answer is then not known.
std::optional<std::vector<UserRow>> rows_of(const lockfile::LockFile& lock_file,
                                            const lockfile::HeaderPage& header, Probes probes,
                                            const lockfile::ProbeFn& probe);

// "jet3", "jet4" or "ace": the names that ldbfixture's --format takes.
std::string format_name(const lockfile::HeaderPage& header);

} // namespace quillmor::ldbusers

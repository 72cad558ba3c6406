// --check: for each database, the findings of the Samba configuration that
// serves it, one a line on standard output, the worst of them in the exit
// status. Platform-free (the findings are samba_check.h's).
#pragma once

#include "ldbusers/text/encoding.h"
#include "ldbusers/model/sources.h"
#include "ldbusers/base/exit_status.h"
#include "ldbusers/base/options.h"
#include "ldbusers/base/text_of.h"

namespace quillmor::ldbusers {

// Done, CheckWarning or CheckError; OutputFailed, said on `terminal`'s
// standard error, when the findings could not be written.
ExitStatus check_shares(const Options& options, const TextOf& text, const Terminal& terminal,
                        const Sources& sources);

} // namespace quillmor::ldbusers

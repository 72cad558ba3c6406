// The Linux half: the platform that main hands the core, and its sources
// (model/sources.h names what each does) for the tests of this half.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ldbusers/model/open_handles.h"
#include "ldbusers/model/survey.h"
#include "ldbusers/modes/run.h"
#include "ldbusers/modes/watch.h"
#include "ldbusers/posix/platform_posix.h"
#include "ldbusers/samba/samba_status.h"

namespace quillmor::ldbusers {

// Everything the core asks of Linux, the POSIX half's sources among them.
Platform system_platform();

// A database read with the locks tested by F_OFD_GETLK, taking none.
DatabaseReport survey_database(const std::string& database, lockfile::ProbePlan plan,
                               ProbeStats* stats = nullptr);

// Who has files open: every process's descriptors from /proc and, where an
// smbd holds a file asked about, Samba's view (`smbstatus --json`, with
// `-s CONFIG` when a configuration is given).
std::unique_ptr<const OpenFilesSnapshot> open_files_snapshot(const std::string& samba_config);
// The processes alone, Samba never asked; and with `samba` as Samba's view,
// whoever holds the files (for the tests of how the view is matched).
std::unique_ptr<const OpenFilesSnapshot> processes_only_snapshot();
std::unique_ptr<const OpenFilesSnapshot> snapshot_with_samba_view(SambaView samba);
// Linux counts the opens (as root); no sharing violation tells anything.
bool open_handles_countable();
std::optional<bool> exclusive_by_sharing(const lockfile::DatabaseReading& reading);

// The watch's loop: inotify and a signalfd in one poll.
WatchEnd watch_loop(Watcher& watcher, const WatchOptions& options, const WatchOutput& output);

} // namespace quillmor::ldbusers

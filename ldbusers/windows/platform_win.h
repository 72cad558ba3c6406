// The Windows half: the platform that main hands the core, and its sources
// (model/sources.h names what each does) for the tests of this half.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ldbusers/base/options.h"
#include "ldbusers/base/text_of.h"
#include "ldbusers/model/open_handles.h"
#include "ldbusers/model/survey.h"
#include "ldbusers/modes/run.h"
#include "ldbusers/modes/watch.h"
#include "ldbusers/samba/samba_check.h"
#include "ldbusers/text/encoding.h"
#include "ldbusers/tree/tree_walk.h"

namespace quillmor::ldbusers {

// Everything the core asks of Windows.
Platform system_platform();

// Sets the standard streams up for the program, before anything is written:
// line ends written as they are meant, so that csv's CRLF does not grow a CR.
void prepare_standard_streams();

// Code pages through MultiByteToWideChar; the console; file names in the
// system's ANSI code page.
std::optional<NameDecoder> open_name_decoder(const std::string& codepage);
Terminal open_terminal();
bool is_terminal(std::FILE* stream);
ToUtf8 path_text();

// Folders read with FindFirstFileExW.
void walk_tree(const std::string& root, const WalkOptions& options, WalkSink& sink,
               const HeldOpen& held_open = {});
void scan_folder(const std::string& folder, WalkSink& sink);

// A database read as the library reads it, each lock tested by taking it.
DatabaseReport survey_database(const std::string& database, lockfile::ProbePlan plan,
                               ProbeStats* stats = nullptr);

// Nobody's handles are counted here; a sharing violation tells of an
// exclusive open; no client addresses are seen; no Samba to check.
std::unique_ptr<const OpenFilesSnapshot> open_files_snapshot(const std::string& samba_config);
bool open_handles_countable();
std::optional<bool> exclusive_by_sharing(const lockfile::DatabaseReading& reading);
std::optional<std::string> host_name_of(const std::string& address);
std::vector<Finding> check_database(const std::string& database, const std::string& config,
                                    const std::string& lock_file, const LockFileState& lock);

// --output's file, written beside and moved over (MoveFileExA).
std::string write_replacing(const std::string& path, std::string_view content);

// The watch's loop: a look every interval until Ctrl+C or Ctrl+Break.
WatchEnd watch_loop(Watcher& watcher, const WatchOptions& options, const WatchOutput& output);

} // namespace quillmor::ldbusers

// What each platform half defines, by the same names: posix/ and linux/ on
// Linux, windows/ on Windows. main makes the Platform that it hands the
// core of them (model/sources.h says what each does); the core itself
// calls none of them, so that it links without either half.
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
#include "ldbusers/modes/watch.h"
#include "ldbusers/samba/samba_check.h"
#include "ldbusers/text/encoding.h"
#include "ldbusers/tree/tree_walk.h"

namespace quillmor::ldbusers {

// Sets the standard streams up for the program, before anything is written:
// the terminal's character set for the table and a closed pipe a failed
// write rather than a signal (POSIX); line ends written as they are meant,
// so that csv's CRLF does not grow a CR (Windows).
void prepare_standard_streams();

// Code pages (iconv; MultiByteToWideChar), the terminal (the locale's
// character set; the console), file names as UTF-8.
std::optional<NameDecoder> open_name_decoder(const std::string& codepage);
Terminal open_terminal();
// Whether standard error is the journal's stream: JOURNAL_STREAM names its
// device and inode (POSIX; never on Windows).
bool standard_error_is_journal();
bool is_terminal(std::FILE* stream);
ToUtf8 path_text();

// Folders read (openat and readdir; FindFirstFileExW).
void walk_tree(const std::string& root, const WalkOptions& options, WalkSink& sink,
               const HeldOpen& held_open = {});
void scan_folder(const std::string& folder, WalkSink& sink, const HeldOpen& held_open = {});

// A database read with its user locks tested (F_OFD_GETLK, taking none; as
// the library tests them, taking each for a moment).
DatabaseReport survey_database(const std::string& database, lockfile::ProbePlan plan,
                               ProbeStats* stats = nullptr);
// The same for a watch, look after look (Linux: lock files parsed again
// only when their bytes change, the locks of all of them read at once
// from /proc/locks; Windows: none, each look surveys anew).
std::unique_ptr<SurveyLooks> survey_looks();

// Who has files open (Linux: every process's descriptors from /proc and,
// where an smbd holds a file asked about, Samba's view; Windows: nobody's
// handles are counted), and what a sharing violation tells (Windows).
std::unique_ptr<const OpenFilesSnapshot> open_files_snapshot(const std::string& samba_config);
bool open_handles_countable();
std::optional<bool> exclusive_by_sharing(const lockfile::DatabaseReading& reading);

// A client address's host name (getnameinfo, within kHostLookupBound;
// Windows sees no client addresses).
std::optional<std::string> host_name_of(const std::string& address);

// --check's look at the server (the configuration read with testparm, the
// folder's owners and modes; Windows has none to read).
std::vector<Finding> check_database(const std::string& database, const std::string& config,
                                    const std::string& lock_file, const LockFileState& lock);

// --output's file, written beside and renamed over.
std::string write_replacing(const std::string& path, std::string_view content);

// The watch's loop (inotify and a signalfd in one poll; a look every
// interval until Ctrl+C or Ctrl+Break).
WatchEnd watch_loop(Watcher& watcher, const WatchOptions& options, const WatchOutput& output);

} // namespace quillmor::ldbusers

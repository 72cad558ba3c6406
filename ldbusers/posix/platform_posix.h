// The POSIX half's sources (model/sources.h names what each does), for
// the Linux half to hand the core and for the tests of this half.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ldbusers/base/options.h"
#include "ldbusers/base/text_of.h"
#include "ldbusers/samba/samba_check.h"
#include "ldbusers/text/encoding.h"
#include "ldbusers/tree/tree_walk.h"

namespace quillmor::ldbusers {

// Sets the standard streams up for the program, before anything is written:
// the terminal's character set for the table; a closed pipe a failed write
// rather than a signal.
void prepare_standard_streams();

// Code pages through iconv; the terminal in the locale's character set.
std::optional<NameDecoder> open_name_decoder(const std::string& codepage);
Terminal open_terminal();
bool is_terminal(std::FILE* stream);
// File names as they are.
ToUtf8 path_text();

// Folders read with openat and readdir.
void walk_tree(const std::string& root, const WalkOptions& options, WalkSink& sink,
               const HeldOpen& held_open = {});
void scan_folder(const std::string& folder, WalkSink& sink);

// A client address's host name (getnameinfo, within kHostLookupBound).
std::optional<std::string> host_name_of(const std::string& address);

// --check: the configuration read with testparm, the folder's owners and modes.
std::vector<Finding> check_database(const std::string& database, const std::string& config,
                                    const std::string& lock_file, const LockFileState& lock);

// --output's file, written beside and renamed over.
std::string write_replacing(const std::string& path, std::string_view content);

} // namespace quillmor::ldbusers

// What the core asks of the platform it runs on, in one value that main
// hands it: the platform's halves (posix/ and linux/, or windows/) fill it,
// the core links none of their code, and a test or a fuzzer hands it
// sources of its own. Every member is set.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ldbusers/base/text_of.h"
#include "ldbusers/model/open_handles.h"
#include "ldbusers/model/survey.h"
#include "ldbusers/model/who_is_in.h"
#include "ldbusers/samba/samba_check.h"
#include "ldbusers/text/encoding.h"
#include "ldbusers/tree/tree_walk.h"

namespace quillmor::ldbusers {

struct Sources {
    // Code pages, the terminal, and file names as UTF-8 (in the system's
    // ANSI code page on Windows; on Linux as they are: a file name is
    // bytes, and UTF-8 almost everywhere).
    OpenNameDecoder name_decoder;
    std::function<Terminal()> terminal;
    IsTerminal is_terminal;
    ToUtf8 path_text;

    // Folders read for databases (tree_walk.h).
    WalkTree walk_tree;
    ScanFolder scan_folder;

    // A database read and its user locks tested (survey.h); who has the
    // files open (open_handles.h), whether that can be counted at all
    // (Linux can, as root; Windows cannot: then that they are not known
    // goes without saying), and what a sharing violation says; the host
    // names of client addresses (host_names.h).
    SurveyDatabase survey_database;
    // The watch's surveys, look after look (survey.h); may be empty.
    MakeSurveyLooks survey_looks;
    TakeSnapshot open_files;
    bool open_handles_countable = false;
    ExclusiveBySharing exclusive_by_sharing;
    HostNameOf host_name_of;

    // --check's look at the server (samba_check.h).
    CheckDatabase check_database;

    // --output=FILE: the whole answer written to a new file beside FILE and
    // then renamed over it, so that a reader (a metrics collector reading a
    // folder of such files, say) sees the old file or the new one, never
    // half of one. The new file's name begins with a dot and does not end
    // as FILE does, so that a collector that picks files by their ending
    // ignores it. Empty when written, or the system's reason why not.
    std::function<std::string(const std::string& path, std::string_view content)> write_replacing;
};

} // namespace quillmor::ldbusers

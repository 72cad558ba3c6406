/*
 * Builds the text of --help from three kinds of pieces: fixed paragraphs, one entry per option
 * from option_help, and values taken from elsewhere (exit codes, the default code page, the
 * platform's lock-test sentence, the code-page list). help_text walks option_help in order and
 * pads each option name out to a text column. It hands each description to wrapped, which tracks
 * the current column so that following lines line up. Exit-status numbers come through
 * status_number, so the text follows whatever exit_code maps each status to, rather than a copy of
 * it.
 */
#include "ldbusers/cli/help_text.h"

#include <algorithm>

#include "ldbusers/text/encoding.h"
#include "ldbusers/base/exit_status.h"
#include "ldbusers/base/platform.h"

namespace quillmor::ldbusers {

namespace {

// The number the process exits with for s, as decimal text, for splicing into help sentences.
std::string status_number(ExitStatus s) {
    return std::to_string(exit_code(s));
}

// `text` broken into lines of at most `width` characters after `indent`
// blanks; the first line's indent is the caller's.
std::string wrapped(std::string_view text, std::size_t first, std::size_t indent,
                    std::size_t width = 79) {
    // Words are split on single blanks. Runs of blanks give empty words that are skipped, so they
    // collapse to one blank. A word longer than the room left still goes whole onto a line of its
    // own.
    std::string out;
    std::size_t column = first;
    bool line_start = true;
    while (!text.empty()) {
        // find gives npos when no blank is left; the min clamps that to the size, so the last word
        // is the whole rest of the text.
        const std::size_t end = std::min(text.find(' '), text.size());
        const std::string_view word = text.substr(0, end);
        // end + 1 also drops the blank after the word; the clamp keeps remove_prefix in range for
        // the last word, which has no blank after it.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (word.empty())
            continue;
        // A break is made only before a word that is not the first on its line. Example: column
        // 75, a word of 10: 75 + 1 + 10 = 86 > 79, so a newline and indent blanks come first, and
        // the word starts at column indent.
        if (!line_start && column + 1 + word.size() > width) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            line_start = true;
        }
        // The separating blank is counted in column, so the width test above sees the real
        // position.
        if (!line_start) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        line_start = false;
    }
    return out;
}

} // namespace

// The options in the order --help lists them. Entries that quote an exit code or the default code
// page are built by std::string concatenation each time this is called, which is why the
// description is a std::string.
std::vector<OptionHelp> option_help() {
    return {
        {"--all", "one row per lock-file record, in record order (the default): record "
                  "number, computer name, login name, connected now, suspect"},
        {"--connected", "only the rows of the users connected now"},
        {"--suspect", "only the rows of the users suspected of causing the database file "
                      "to be corrupt: they left in the middle of a commit or after reaching "
                      "a corrupted page"},
        {"--count", "print the number of users in the database now: each user lock held, each open "
                     "of the lock file that no held lock explains, an exclusive open"},
        {"--format=FORMAT", "'table' (the default), 'csv' (RFC 4180, with a header line), "
                            "'json' (one object per database, one per line) or 'prometheus' "
                            "(the metrics of each database in Prometheus's text format, for "
                            "node_exporter's textfile collector)"},
        {"--encoding=CODEPAGE",
         std::string("the code page of the names in the lock file, as 1251, cp1251 or "
                     "windows-1251, or by a name listed below; csv and json give the names "
                     "as UTF-8, the table in the terminal's encoding (default: ") +
             std::string(kPlatform.default_code_page) + ")"},
        {"-r, --recursive", "each argument is a FOLDER: answer for every database under it "
                            "that has a lock file beside it, in use or idle, and, where open "
                            "files can be seen, for every database another process has open "
                            "without one (exclusive), each under "
                            "its path, with the total under --count; links to folders are not "
                            "followed, and other file systems are not entered; a folder that "
                            "cannot be read is skipped with a warning, and the exit status "
                            "says so; a FIFO or a device named like a database or a lock file "
                            "is never opened, with a warning"},
        {"--follow", "with -r: follow symbolic links to folders too (never one that leads back "
                     "to a folder above it)"},
        {"-x, --one-file-system", "with -r: stay on the file system of each folder walked (by "
                                  "default the file systems mounted below it are walked too, as "
                                  "find and du do; pseudo file systems such as /proc never are)"},
        {"--all-file-systems", "with -r: go into the file systems mounted below (the default)"},
        {"--watch", "run until stopped (SIGINT or SIGTERM, exit status " +
                        status_number(ExitStatus::Done) +
                        "), writing one event a line as it happens: 'connected', "
                        "'disconnected', 'suspect' (an entry turned suspect), 'in-use' (the "
                        "lock file appeared, or a named DATABASE was opened exclusively), "
                        "'not-in-use'; the first look tells the state it "
                        "finds. On Linux lock files that come and go are seen at once; the "
                        "user locks are looked at every --interval. With --format=json, JSON Lines of time, event, "
                        "database, record, computer and login"},
        {"--utc", "with --watch: times in UTC (default: local time with its offset)"},
        {"--output=FILE", "write the answer to a new file beside FILE, then rename it to "
                          "FILE, so that no reader ever sees half of it"},
        {"--wait-empty", "wait until nobody is connected to DATABASE"},
        {"--timeout=SECONDS", "with --wait-empty: give up after SECONDS, say who is still "
                              "connected and exit with " +
                                  status_number(ExitStatus::WaitTimedOut) +
                                  " (default: wait for ever)"},
        {"--interval=SECONDS", "with --wait-empty or --watch: look every SECONDS (default: 1)"},
        {"--check", "check that the Samba shares serving each DATABASE let this server see "
                    "its clients' user locks: one finding a line, 'error:', 'warning:' or "
                    "'ok:', the DATABASE in single quotes, a colon and the finding, as in "
                    "\"warning: 'orders.mdb': share [data] grants oplocks ...\", with one "
                    "DATABASE as with several; exit with " +
                        status_number(ExitStatus::CheckWarning) + " after a warning, " +
                        status_number(ExitStatus::CheckError) + " after an error (Linux)"},
        {"--samba-config=FILE", "the Samba configuration to read, for --check and for "
                                "Samba's view of who has the files open (default: for --check "
                                "the system's smb.conf, for the view the one each smbd that "
                                "holds the files was started with)"},
        {"--help", "display this help and exit"},
        {"--version", "output version information and exit"},
    };
}

// The usage block comes first, then the options, the code pages, the lock-file explanation and the
// exit statuses, in that order.
std::string help_text() {
    std::string t =
        "Usage: ldbusers [--all | --connected | --suspect | --count] [--format=FORMAT]\n"
        "                [--encoding=CODEPAGE] [--output=FILE] DATABASE...\n"
        "  or:  ldbusers -r [--follow] [-x] [--all | --connected |\n"
        "                --suspect | --count] [--format=FORMAT] [--output=FILE] FOLDER...\n"
        "  or:  ldbusers --watch [-r] [--interval=SECONDS] [--utc] [--format=table|json]\n"
        "                DATABASE... | FOLDER...\n"
        "  or:  ldbusers --wait-empty [--timeout=SECONDS] [--interval=SECONDS] DATABASE\n"
        "  or:  ldbusers --check [--samba-config=FILE] DATABASE...\n"
        "List the users that the lock file of each DATABASE records, which of them\n"
        "are connected now, and which are suspected of having left the database\n"
        "damaged. Nothing is ever written to a database or to its lock file.\n"
        "\n";
    // Descriptions start at column 27; their following lines start at 29, because wrapped is given
    // kTextColumn + 2 as the indent.
    constexpr std::size_t kTextColumn = 27;
    for (const OptionHelp& o : option_help()) {
        std::string line = "      " + std::string(o.option);
        // A name that leaves fewer than two blanks before the column keeps just two blanks.
        // Example: "--all" gives a line of 11 characters, padded with 16 blanks to 27. "-x,
        // --one-file-system" gives 27, and 27 + 2 > 27, so it gets two blanks and its description
        // starts at 29.
        line += line.size() + 2 > kTextColumn ? "  " : std::string(kTextColumn - line.size(), ' ');
        t += line + wrapped(o.text, line.size(), kTextColumn + 2) + "\n";
    }
    // Wrapped from column 0 with no indent, as a plain paragraph under the options.
    t += "\n" + wrapped("Code pages of --encoding, by number and by name: " + code_page_list() +
                            ". Each number also goes as cpNNNN and windows-NNNN.",
                        0, 0) +
         "\n\n";
    t += "The lock file lies beside DATABASE, with the same base name: NAME.laccdb for\n"
         "NAME.accdb and NAME.accde, NAME.ldb for every other database; when that file\n"
         "does not exist, the name that the database's format gives (.laccdb for the\n"
         "newer formats, .ldb for the older ones).\n"
         "Rows are kept as the lock file has them: a computer that has been in\n"
         "several times has several records. A user is connected while it holds its\n"
         "user lock; ";
    // The sentence on how a lock is tested comes from the platform description, so this file holds
    // no per-platform text. It follows "user lock; " directly on the same line.
    t += kPlatform.lock_test;
    t += "A database is in use while somebody is in it: a user lock is held or, as\n"
         "far as this machine shows (on Linux, run as root), a client has its lock\n"
         "file open or the database open as below.\n";
    // The shared constant has no line breaks of its own, so it is wrapped here as one paragraph
    // from column 0.
    t += wrapped(kOpenWithoutLockFile, 0, 0) + "\n";
    t += "When the lock file is open more often than its user locks are held, a\n"
         "client may keep its lock on its own machine under an oplock or lease: a\n"
         "warning on standard error says so. --wait-empty waits for those opens too.\n"
         "When the last user leaves, the lock file is deleted: --wait-empty then ends\n"
         "with " + status_number(ExitStatus::Done) + " too, once nobody has the database open.\n"
         "\n"
         "Exit status:\n";
    // Each status is printed as one blank, its number, two blanks and then its meaning. The 4
    // given to wrapped is the width of that prefix for a one-digit number.
    for (const ExitStatusMeaning& s : kExitStatuses)
        t += " " + status_number(s.status) + "  " + wrapped(s.meaning, 4, 4) + "\n";
    return t;
}

} // namespace quillmor::ldbusers

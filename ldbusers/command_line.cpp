/*
 * Reads the ldbusers command line with CLI11 into Options, or into an exit at once with its text,
 * and builds the --help text. parse_command_line declares every flag and option with its
 * exclusions and needs, and attaches validators from Rules so that the failing value's own message
 * is kept. It then parses, turns the mode flags and the format word into enums, and applies the
 * checks that span several options. --version and --help leave the parse early by exceptions and
 * return text with the default Done status. Every other parse failure becomes a one-line usage
 * error.
 */
#include "ldbusers/command_line.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>

#include <CLI/CLI.hpp>

#include "ldbusers/encoding.h"
#include "ldbusers/oplock_answer.h"
#include "resources/version.h"

namespace quillmor::ldbusers {

namespace {

#ifdef _WIN32
// Only words for the --encoding help; this describes the default, it does not set it.
constexpr const char* kDefaultEncoding = "the system's ANSI code page";
#else
constexpr const char* kDefaultEncoding = "Windows-1252";
#endif

// The one table of --format words. Both the --format validator and the conversion after the parse
// scan it, so a word added here is accepted and converted, while the validator's message names the
// formats by hand.
constexpr std::array<std::pair<std::string_view, Format>, 4> kFormats = {{
    {"table", Format::Table},
    {"csv", Format::Csv},
    {"json", Format::Json},
    {"prometheus", Format::Prometheus},
}};

// The exit code of s as decimal text, so help quotes what exit_code gives.
std::string status_number(ExitStatus s) {
    return std::to_string(exit_code(s));
}

// A result with no options, Usage status and one line for standard error, prefixed with the
// program name and ending in the --help hint; out stays empty.
CommandLine usage_error(const std::string& why) {
    CommandLine c;
    c.exit_status = ExitStatus::Usage;
    c.err = "ldbusers: " + why + " (try 'ldbusers --help')\n";
    return c;
}

// Seconds as a plain decimal number: "2", "0.5".
std::optional<double> seconds(const std::string& text) {
    // Only digits and dots pass, so signs, exponents, blanks, "inf" and "nan" are refused before
    // strtod sees them.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    // strtod stops at a second dot. Example: for "1.2.3", end lands at ".3", which is not the end
    // of the text, so the value is refused.
    const double v = std::strtod(text.c_str(), &end);
    // Values above 31,536,000 are refused. Zero passes here; --interval refuses it in its own
    // rule.
    if (end != text.c_str() + text.size() || !std::isfinite(v) || v > 31'536'000.0)
        return std::nullopt;
    return v;
}

// `text` broken into lines of at most `width` characters after `indent`
// blanks; the first line's indent is the caller's.
std::string wrapped(std::string_view text, std::size_t first, std::size_t indent,
                    std::size_t width = 79) {
    // Splits on single blanks, skips the empty words that runs of blanks leave, and keeps column
    // in step with what has been written.
    std::string out;
    std::size_t column = first;
    bool line_start = true;
    while (!text.empty()) {
        // npos from find is clamped to the size, so the last word takes the rest of the text.
        const std::size_t end = std::min(text.find(' '), text.size());
        const std::string_view word = text.substr(0, end);
        // end + 1 drops the blank after the word; the clamp keeps the last word, which has no
        // blank after it, in range.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (word.empty())
            continue;
        // The first word on a line never causes a break. Example: width 79, column 75, a word of
        // 10: 86 > 79, so the word moves to a new line that starts at indent.
        if (!line_start && column + 1 + word.size() > width) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            line_start = true;
        }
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

// The rules that a value must keep, each with the message that says what is
// wrong; CLI11 runs them while it parses. `reason` keeps the message of the
// rule that failed.
class Rules {
  public:
    // CLI11 takes an empty string from a validator as a pass and any other string as the failure
    // message. The lambda captures this, so the Rules object must outlive the parse; it lives on
    // parse_command_line's stack through app.parse. name becomes the validator's name.
    CLI::Validator rule(const std::string& name,
                        std::function<std::string(const std::string&)> check) {
        return CLI::Validator(
            [this, check = std::move(check)](std::string& value) {
                // Each failing rule overwrites reason_, so if several values fail, the message of
                // the last one run is kept.
                std::string why = check(value);
                if (!why.empty())
                    reason_ = why;
                return why;
            },
            "", name);
    }
    // Empty unless a rule failed.
    const std::string& reason() const { return reason_; }

  private:
    // Stays empty when the fault lies in the structure of the command line (an exclusion, a need,
    // a missing DATABASE), so the catch below falls back to CLI11's message.
    std::string reason_;
};

// Thrown by --version while CLI11 parses, ahead of every rule.
struct VersionAsked {};

} // namespace

// The options in the order --help lists them. Entries that quote exit codes or the default
// encoding are built by concatenation on each call.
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
             kDefaultEncoding + ")"},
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
        {"--all-file-systems", "with -r: go into the folders of other file systems too"},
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
        {"--check", "check that the Samba share holding each DATABASE lets this server see "
                    "its clients' user locks: one finding a line, 'error:', 'warning:' or "
                    "'ok:', the DATABASE in single quotes, a colon and the finding, as in "
                    "\"warning: 'orders.mdb': share [data] grants oplocks ...\", with one "
                    "DATABASE as with several; exit with " +
                        status_number(ExitStatus::CheckWarning) + " after a warning, " +
                        status_number(ExitStatus::CheckError) + " after an error (Linux)"},
        {"--samba-config=FILE", "the Samba configuration to read, for --check and for "
                                "Samba's view of who has the files open (default: the "
                                "system's smb.conf)"},
        {"--help", "display this help and exit"},
        {"--version", "output version information and exit"},
    };
}

// The usage block comes first, then the options, the code pages, the lock-file paragraphs and the
// exit statuses.
std::string help_text() {
    std::string t =
        "Usage: ldbusers [--all | --connected | --suspect | --count] [--format=FORMAT]\n"
        "                [--encoding=CODEPAGE] [--output=FILE] DATABASE...\n"
        "  or:  ldbusers -r [--follow] [--all-file-systems] [--all | --connected |\n"
        "                --suspect | --count] [--format=FORMAT] [--output=FILE] FOLDER...\n"
        "  or:  ldbusers --watch [-r] [--interval=SECONDS] [--utc] [--format=table|json]\n"
        "                DATABASE... | FOLDER...\n"
        "  or:  ldbusers --wait-empty [--timeout=SECONDS] [--interval=SECONDS] DATABASE\n"
        "  or:  ldbusers --check [--samba-config=FILE] DATABASE...\n"
        "List the users that the lock file of each DATABASE records, which of them\n"
        "are connected now, and which are suspected of having left the database\n"
        "damaged. Nothing is ever written to a database or to its lock file.\n"
        "\n";
    // Descriptions start at column 27, and wrapped continues them at 29. A name too long to leave
    // two blanks before the column is followed by just two blanks.
    constexpr std::size_t kTextColumn = 27;
    for (const OptionHelp& o : option_help()) {
        std::string line = "      " + std::string(o.option);
        // Example: "      --all" is 11 characters, so 16 blanks bring it to 27; "
        // --encoding=CODEPAGE" is 25, and 25 + 2 is not above 27, so it is padded with 2.
        line += line.size() + 2 > kTextColumn ? "  " : std::string(kTextColumn - line.size(), ' ');
        t += line + wrapped(o.text, line.size(), kTextColumn + 2) + "\n";
    }
    // The code-page list is one long paragraph, wrapped from column 0 with no indent.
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
#ifdef _WIN32
    // The Windows sentence on how a user lock is tested; it continues the line that ends in "user
    // lock; ".
    t += "each lock is tested as the lock-file user library tests it, by\n"
         "taking it for a moment and releasing it at once.\n";
#else
    // The other platforms' sentence on how a user lock is tested.
    t += "on Linux the locks are tested without taking any (F_OFD_GETLK),\n"
         "so a client that is opening the database is never disturbed. An open that\n"
         "breaks a client's oplock (Samba's kernel oplocks = yes) waits " +
         std::to_string(kOplockAnswerSeconds) + " s at most\n"
         "for the client's answer; then the file cannot be read, and the client is\n"
         "said not to have answered.\n";
#endif
    t += "A database is in use while a user lock is held or, as far as this machine\n"
         "shows (on Linux, run as root), anybody has the database or its lock file\n"
         "open; with no lock file, an open database is open exclusively, and a\n"
         "database that nobody has open is not in use: an answer, not a failure.\n"
         "When the lock file is open more often than its user locks are held, a\n"
         "client may keep its lock on its own machine under an oplock or lease: a\n"
         "warning on standard error says so. --wait-empty waits for those opens too.\n"
         "When the last user leaves, the lock file is deleted: --wait-empty then ends\n"
         "with " + status_number(ExitStatus::Done) + " too, once nobody has the database open.\n"
         "\n"
         "Exit status:\n";
    // Each status is written as one blank, its number, two blanks and its meaning; 4 is the width
    // of that prefix for a one-digit number.
    for (const ExitStatusMeaning& s : kExitStatuses)
        t += " " + status_number(s.status) + "  " + wrapped(s.meaning, 4, 4) + "\n";
    return t;
}

// Declares the command line, parses it, then derives what CLI11 leaves as flags and strings. Every
// return carries either options or text with a status, never both.
CommandLine parse_command_line(int argc, const char* const* argv) {
    CLI::App app{"", "ldbusers"};
    // As in the coreutils: an option given twice counts once, the last
    // value wins, and a flag takes no value ("--all=3" is refused).
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Only the long form is registered, so -h is not an option.
    app.set_help_flag("--help");
    // disable_flag_override refuses a value such as "--version=1"; the callback's throw ends the
    // parse at once.
    app.add_flag_callback("--version", [] { throw VersionAsked{}; })->disable_flag_override();

    Rules rules;
    // Fields that no option sets keep the defaults of Options.
    Options o;
    // The modes: one at most (CLI11 makes each exclusion go both ways).
    struct ModeFlag {
        const char* name;
        Mode mode;
        bool given = false;
        CLI::Option* option = nullptr;
    };
    std::array<ModeFlag, 6> modes = {{{"--all", Mode::All},
                                      {"--connected", Mode::Connected},
                                      {"--suspect", Mode::Suspect},
                                      {"--count", Mode::Count},
                                      {"--wait-empty", Mode::WaitEmpty},
                                      {"--check", Mode::Check}}};
    // Each new flag excludes every earlier one. Since CLI11 makes each exclusion work both ways,
    // all 15 pairs of the 6 flags are covered.
    for (std::size_t i = 0; i < modes.size(); ++i) {
        modes[i].option = app.add_flag(modes[i].name, modes[i].given)->disable_flag_override();
        for (std::size_t k = 0; k < i; ++k)
            modes[i].option->excludes(modes[k].option);
    }
    // Fixed indices into modes: they stay correct only while --wait-empty and --check keep their
    // places in the array.
    CLI::Option* wait = modes[4].option;
    CLI::Option* check = modes[5].option;
    // --watch excludes every mode flag, --all included, so under --watch the mode stays at the
    // Options default.
    CLI::Option* watch = app.add_flag("--watch", o.watch)->disable_flag_override();
    for (const ModeFlag& m : modes)
        watch->excludes(m.option);
    // -r can go with the listing modes and --watch, but not with --wait-empty or --check.
    CLI::Option* recursive =
        app.add_flag("-r,--recursive", o.recursive)->disable_flag_override()->excludes(wait)->excludes(check);
    // --follow and --all-file-systems are refused without -r.
    app.add_flag("--follow", o.walk.follow)->disable_flag_override()->needs(recursive);
    app.add_flag("--all-file-systems", o.walk.all_file_systems)->disable_flag_override()->needs(recursive);
    // --utc is refused without --watch.
    app.add_flag("--utc", o.utc)->disable_flag_override()->needs(watch);
    // An empty --output value is refused by its rule, with its own message.
    app.add_option("--output", o.output)
        ->type_name("FILE")
        ->check(rules.rule("FILE", [](const std::string& v) {
            return v.empty() ? std::string("--output needs a file name") : std::string();
        }))
        ->excludes(wait)
        ->excludes(check)
        ->excludes(watch);

    // Stays empty when --format is absent; then no kFormats entry matches below, and o.format
    // keeps its default.
    std::string format;
    app.add_option("--format", format)
        ->type_name("FORMAT")
        ->check(rules.rule("FORMAT", [](const std::string& v) {
            for (const auto& [name, f] : kFormats)
                if (v == name)
                    return std::string();
            return "invalid format '" + v + "': use table, csv, json or prometheus";
        }))
        ->excludes(wait)
        ->excludes(check);
    // The rule opens the code page only to learn whether it exists; the decoder it opens is not
    // kept.
    app.add_option("--encoding", o.encoding)
        ->type_name("CODEPAGE")
        ->check(rules.rule("CODEPAGE", [](const std::string& v) {
            if (v.empty())
                return std::string("--encoding needs a code page");
            // An empty value is answered before the open is tried, with a message of its own.
            return NameDecoder::open(v) ? std::string() : "unknown encoding '" + v + "'";
        }));
    // A local, so that o.timeout is set only when --timeout was given (the count test after the
    // parse).
    double timeout = 0;
    CLI::Option* timeout_option =
        app.add_option("--timeout", timeout)
            ->type_name("SECONDS")
            ->check(rules.rule("SECONDS", [](const std::string& v) {
                // --timeout takes the same plain decimal as --interval; zero is allowed here.
                return seconds(v) ? std::string()
                                  : "invalid --timeout '" + v + "': give a number of seconds";
            }))
            ->needs(wait);
    CLI::Option* interval =
        app.add_option("--interval", o.interval)
            ->type_name("SECONDS")
            ->check(rules.rule("SECONDS", [](const std::string& v) {
                const auto s = seconds(v);
                // --interval takes the same plain decimal as --timeout but must be above 0, so "0"
                // and "0.0" are refused.
                return s && *s > 0 ? std::string()
                                   : "invalid --interval '" + v +
                                         "': give a number of seconds above 0";
            }));
    app.add_option("--samba-config", o.samba_config)
        ->type_name("FILE")
        ->check(rules.rule("FILE", [](const std::string& v) {
            return v.empty() ? std::string("--samba-config needs a file") : std::string();
        }));
    // Takes every positional argument. Because it is required, a command line without one fails in
    // CLI11, with CLI11's message, since no rule ran.
    app.add_option("DATABASE", o.databases)->required();

    try {
        // Validators, needs and exclusions all run inside this call; a failure arrives as an
        // exception.
        app.parse(argc, argv);
    } catch (const VersionAsked&) {
        CommandLine c;
        // exit_status keeps its default, Done, and options stay empty, so the caller prints this
        // text and exits.
        c.out = "ldbusers (Quillmor) " QUILLMOR_VERSION "\n";
        return c;
    } catch (const CLI::CallForHelp&) {
        CommandLine c;
        // Caught ahead of ParseError, because CLI11 derives CallForHelp from ParseError; in the
        // other order, --help would be reported as a usage error.
        c.out = help_text();
        return c;
    } catch (const CLI::ParseError& e) {
        // The message of the rule that failed, or else CLI11's own.
        return usage_error(rules.reason().empty() ? std::string(e.what()) : rules.reason());
    }

    // The exclusions leave at most one flag set. With none set, the Options default mode holds.
    for (const ModeFlag& m : modes)
        if (m.given)
            o.mode = m.mode;
    // The rule has already refused unknown words, so a value given here always matches one entry.
    for (const auto& [name, f] : kFormats)
        if (format == name)
            o.format = f;
    // count() tells a --timeout given on the command line from the 0 the local variable starts
    // with.
    if (timeout_option->count() > 0)
        o.timeout = timeout;
    // What CLI11 cannot say: how many values a positional takes under a flag,
    // an option that needs one of two others, values that another excludes.
    if (o.mode == Mode::WaitEmpty && o.databases.size() > 1)
        return usage_error("--wait-empty waits for one database only");
    // --interval alone, or with a listing mode or --check, is refused here. CLI11's needs could
    // not express "one of two".
    if (interval->count() > 0 && !o.watch && o.mode != Mode::WaitEmpty)
        return usage_error("--interval goes with --wait-empty or --watch");
    // Refuses csv and prometheus under --watch; the format rule has already accepted them as
    // words.
    if (o.watch && o.format != Format::Table && o.format != Format::Json)
        return usage_error("--watch writes a table or json");
    // Only here do the options leave; exit_status stays Done, and out and err stay empty.
    CommandLine c;
    c.options = std::move(o);
    return c;
}

} // namespace quillmor::ldbusers

#include "ldbusers/command_line.h"

#include <cmath>
#include <cstdlib>

#include <CLI/CLI.hpp>

namespace quillmor::ldbusers {

namespace {

#ifdef _WIN32
constexpr const char* kDefaultEncoding = "the system's ANSI code page";
#else
constexpr const char* kDefaultEncoding = "Windows-1252";
#endif

CommandLine usage_error(const std::string& why) {
    CommandLine c;
    c.exit_code = 1;
    c.err = "ldbusers: " + why + " (try 'ldbusers --help')\n";
    return c;
}

// Seconds as a plain decimal number: "2", "0.5".
std::optional<double> seconds(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v) || v > 31'536'000.0)
        return std::nullopt;
    return v;
}

} // namespace

std::string help_text() {
    std::string t =
        "Usage: ldbusers [--all | --connected | --suspect | --count] [--format=FORMAT]\n"
        "                [--encoding=CODEPAGE] DATABASE...\n"
        "  or:  ldbusers --wait-empty [--timeout=SECONDS] [--interval=SECONDS] DATABASE\n"
        "  or:  ldbusers --check [--samba-config=FILE] DATABASE...\n"
        "List the users that the lock file of each DATABASE records, which of them\n"
        "are connected now, and which are suspected of having left the database\n"
        "damaged. Nothing is ever written to a database or to its lock file.\n"
        "\n"
        "      --all                one row per lock-file record, in record order\n"
        "                             (the default): record number, computer name,\n"
        "                             login name, connected now, suspect\n"
        "      --connected          only the rows of the users connected now\n"
        "      --suspect            only the rows of the users suspected of causing\n"
        "                             the database file to be corrupt: they left\n"
        "                             in the middle of a commit or after reaching a\n"
        "                             corrupted page\n"
        "      --count              print the number of users connected now\n"
        "      --format=FORMAT      'table' (the default), 'csv' (RFC 4180, with a\n"
        "                             header line) or 'json' (one object per\n"
        "                             database, one per line)\n"
        "      --encoding=CODEPAGE  the code page of the names in the lock file, as\n"
        "                             1251, cp1251 or windows-1251; csv and json\n"
        "                             give the names as UTF-8, the table in the\n"
        "                             terminal's encoding (default: ";
    t += kDefaultEncoding;
    t += ")\n"
         "      --wait-empty         wait until nobody is connected to DATABASE\n"
         "      --timeout=SECONDS    with --wait-empty: give up after SECONDS, say\n"
         "                             who is still connected and exit with 3\n"
         "                             (default: wait for ever)\n"
         "      --interval=SECONDS   with --wait-empty: look every SECONDS\n"
         "                             (default: 1)\n"
         "      --check              check that the Samba share holding each DATABASE\n"
         "                             lets the server see its clients' user locks:\n"
         "                             one finding a line, 'error:', 'warning:' or\n"
         "                             'ok:' (Linux)\n"
         "      --samba-config=FILE  the Samba configuration to read, for --check\n"
         "                             and for Samba's view of the open files\n"
         "                             (default: the system's smb.conf)\n"
         "      --help               display this help and exit\n"
         "      --version            output version information and exit\n"
         "\n"
         "The lock file lies beside DATABASE, with the same base name: NAME.laccdb for\n"
         "NAME.accdb and NAME.accde, NAME.ldb for every other database; when that file\n"
         "does not exist, the name that the database's format gives (.laccdb for the\n"
         "newer formats, .ldb for the older ones).\n"
         "Rows are kept as the lock file has them: a computer that has been in\n"
         "several times has several records. A user is connected while it holds its\n"
         "user lock; ";
#ifdef _WIN32
    t += "each lock is tested as the lock-file user library tests it, by\n"
         "taking it for a moment and releasing it at once.\n";
#else
    t += "on Linux the locks are tested without taking any (F_OFD_GETLK),\n"
         "so a client that is opening the database is never disturbed.\n";
#endif
    t += "A database is in use while a user lock is held or, as far as this machine\n"
         "shows (on Linux, run as root), anybody has the database or its lock file\n"
         "open; with no lock file, an open database is open exclusively. When the\n"
         "lock file is open more often than its user locks are held, a client may\n"
         "keep its lock on its own machine under an oplock or lease: a warning on\n"
         "standard error says so. --wait-empty waits for those opens too.\n"
         "When the last user leaves, the lock file is deleted: --wait-empty then ends\n"
         "with 0 too, once nobody has the database open.\n"
         "\n"
         "Exit status:\n"
         " 0  if OK,\n"
         " 1  if the command line is wrong,\n"
         " 2  if a database or its lock file could not be read (the message and the\n"
         "    library's error code on standard error),\n"
         " 3  if --wait-empty timed out,\n"
         " 4  if --check found a warning and no error,\n"
         " 5  if --check found an error.\n";
    return t;
}

CommandLine parse_command_line(int argc, const char* const* argv) {
    CLI::App app{"", "ldbusers"};
    app.set_help_flag();
    // As in the coreutils: an option given twice counts once, the last
    // value wins, and a flag takes no value ("--all=3" is refused).
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    bool help = false, version = false;
    bool all = false, connected = false, suspect = false, count = false, wait = false;
    bool check = false;
    std::string format, encoding, timeout, interval, samba_config;
    std::vector<std::string> databases;
    app.add_flag("--help", help)->disable_flag_override();
    app.add_flag("--version", version)->disable_flag_override();
    app.add_flag("--all", all)->disable_flag_override();
    app.add_flag("--connected", connected)->disable_flag_override();
    app.add_flag("--suspect", suspect)->disable_flag_override();
    app.add_flag("--count", count)->disable_flag_override();
    app.add_flag("--wait-empty", wait)->disable_flag_override();
    app.add_flag("--check", check)->disable_flag_override();
    CLI::Option* format_option = app.add_option("--format", format);
    CLI::Option* encoding_option = app.add_option("--encoding", encoding);
    CLI::Option* timeout_option = app.add_option("--timeout", timeout);
    CLI::Option* interval_option = app.add_option("--interval", interval);
    CLI::Option* samba_option = app.add_option("--samba-config", samba_config);
    app.add_option("DATABASE", databases);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const std::string what = e.what();
        // CLI11 says "--format: 1 required TEXT missing" for an option
        // without its value.
        const auto colon = what.find(':');
        if (what.starts_with("--") && colon != std::string::npos &&
            what.find("missing", colon) != std::string::npos)
            return usage_error("option '" + what.substr(0, colon) + "' needs a value");
        return usage_error(what);
    }

    CommandLine c;
    if (help) {
        c.out = help_text();
        return c;
    }
    if (version) {
        c.out = "ldbusers (Quillmor) " QUILLMOR_VERSION "\n";
        return c;
    }

    Options o;
    const int modes =
        int{all} + int{connected} + int{suspect} + int{count} + int{wait} + int{check};
    if (modes > 1)
        return usage_error("give only one of --all, --connected, --suspect, --count, "
                           "--wait-empty and --check");
    o.mode = connected ? Mode::Connected
             : suspect ? Mode::Suspect
             : count   ? Mode::Count
             : wait    ? Mode::WaitEmpty
             : check   ? Mode::Check
                       : Mode::All;
    if (samba_option->count() > 0) {
        if (samba_config.empty())
            return usage_error("--samba-config needs a file");
        o.samba_config = samba_config;
    }

    if (format_option->count() > 0) {
        if (wait || check)
            return usage_error(std::string("--format does not go with ") +
                               (wait ? "--wait-empty" : "--check"));
        if (format == "table")
            o.format = Format::Table;
        else if (format == "csv")
            o.format = Format::Csv;
        else if (format == "json")
            o.format = Format::Json;
        else
            return usage_error("invalid format '" + format + "': use table, csv or json");
    }
    if (encoding_option->count() > 0) {
        if (encoding.empty())
            return usage_error("--encoding needs a code page");
        o.encoding = encoding;
    }
    for (auto [option, text, name] : {std::tuple{timeout_option, &timeout, "--timeout"},
                                      std::tuple{interval_option, &interval, "--interval"}}) {
        if (option->count() > 0 && !wait)
            return usage_error(std::string(name) + " goes only with --wait-empty");
    }
    if (timeout_option->count() > 0) {
        const auto v = seconds(timeout);
        if (!v)
            return usage_error("invalid --timeout '" + timeout + "': give a number of seconds");
        o.timeout = *v;
    }
    if (interval_option->count() > 0) {
        const auto v = seconds(interval);
        if (!v || *v <= 0)
            return usage_error("invalid --interval '" + interval +
                               "': give a number of seconds above 0");
        o.interval = *v;
    }

    if (databases.empty())
        return usage_error("no database named");
    if (wait && databases.size() > 1)
        return usage_error("--wait-empty waits for one database only");
    o.databases = std::move(databases);
    c.options = std::move(o);
    return c;
}

} // namespace quillmor::ldbusers

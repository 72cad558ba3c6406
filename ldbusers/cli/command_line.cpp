#include "ldbusers/cli/command_line.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>

#include <CLI/CLI.hpp>

#include "ldbusers/text/encoding.h"
#include "ldbusers/cli/help_text.h"
#include "resources/version.h"

namespace quillmor::ldbusers {

namespace {

constexpr std::array<std::pair<std::string_view, Format>, 4> kFormats = {{
    {"table", Format::Table},
    {"csv", Format::Csv},
    {"json", Format::Json},
    {"prometheus", Format::Prometheus},
}};

CommandLine usage_error(const std::string& why) {
    CommandLine c;
    c.exit_status = ExitStatus::Usage;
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

// A time that may be as long as one likes: a number of seconds in any
// notation of a decimal number ("600", "0.5", "1e9"), never negative.
std::optional<double> long_seconds(const std::string& text) {
    if (text.empty() || (text[0] != '.' && (text[0] < '0' || text[0] > '9')) ||
        text.find_first_not_of("0123456789.eE+-") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v) || v < 0)
        return std::nullopt;
    return v;
}

// The rules that a value must keep, each with the message that says what is
// wrong; CLI11 runs them while it parses. `reason` keeps the message of the
// rule that failed.
class Rules {
  public:
    CLI::Validator rule(const std::string& name,
                        std::function<std::string(const std::string&)> check) {
        return CLI::Validator(
            [this, check = std::move(check)](std::string& value) {
                std::string why = check(value);
                if (!why.empty())
                    reason_ = why;
                return why;
            },
            "", name);
    }
    const std::string& reason() const { return reason_; }

  private:
    std::string reason_;
};

// Thrown by --version while CLI11 parses, ahead of every rule.
struct VersionAsked {};

// An option that ldbusers does not have, in GNU's words (getopt's), ahead of
// every other fault of the command line, as getopt finds it first.
CommandLine unknown_option(const std::string& arg) {
    CommandLine c;
    c.exit_status = ExitStatus::Usage;
    c.err = "ldbusers: " +
            (arg.starts_with("--") ? "unrecognized option '" + arg + "'"
                                   : "invalid option -- '" + arg.substr(1, 1) + "'") +
            "\nTry 'ldbusers --help' for more information.\n";
    return c;
}

} // namespace

CommandLine parse_command_line(int argc, const char* const* argv, const OpenNameDecoder& name_decoder) {
    CLI::App app{"", "ldbusers"};
    // As in the coreutils: an option given twice counts once, the last
    // value wins, and a flag takes no value ("--all=3" is refused).
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.set_help_flag("--help");
    app.add_flag_callback("--version", [] { throw VersionAsked{}; })->disable_flag_override();

    Rules rules;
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
    for (std::size_t i = 0; i < modes.size(); ++i) {
        modes[i].option = app.add_flag(modes[i].name, modes[i].given)->disable_flag_override();
        for (std::size_t k = 0; k < i; ++k)
            modes[i].option->excludes(modes[k].option);
    }
    CLI::Option* wait = modes[4].option;
    CLI::Option* check = modes[5].option;
    CLI::Option* watch = app.add_flag("--watch", o.watch)->disable_flag_override();
    for (const ModeFlag& m : modes)
        watch->excludes(m.option);
    CLI::Option* recursive =
        app.add_flag("-r,--recursive", o.recursive)->disable_flag_override()->excludes(wait)->excludes(check);
    app.add_flag("--follow", o.walk.follow)->disable_flag_override()->needs(recursive);
    CLI::Option* all_file_systems =
        app.add_flag("--all-file-systems", o.walk.all_file_systems)->disable_flag_override()->needs(recursive);
    app.add_flag_function(
           "-x,--one-file-system", [&o](std::int64_t) { o.walk.all_file_systems = false; })
        ->disable_flag_override()
        ->needs(recursive)
        ->excludes(all_file_systems);
    app.add_flag("--utc", o.utc)->disable_flag_override()->needs(watch);
    app.add_option("--output", o.output)
        ->type_name("FILE")
        ->check(rules.rule("FILE", [](const std::string& v) {
            return v.empty() ? std::string("--output needs a file name") : std::string();
        }))
        ->excludes(wait)
        ->excludes(check)
        ->excludes(watch);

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
    app.add_option("--encoding", o.encoding)
        ->type_name("CODEPAGE")
        ->check(rules.rule("CODEPAGE", [&name_decoder](const std::string& v) {
            if (v.empty())
                return std::string("--encoding needs a code page");
            return name_decoder(v) ? std::string() : "unknown encoding '" + v + "'";
        }));
    double timeout = 0;
    CLI::Option* timeout_option =
        app.add_option("--timeout", timeout)
            ->type_name("SECONDS")
            ->check(rules.rule("SECONDS", [](const std::string& v) {
                return long_seconds(v) ? std::string()
                                       : "invalid --timeout '" + v + "': give a number of seconds";
            }))
            ->needs(wait);
    CLI::Option* interval =
        app.add_option("--interval", o.interval)
            ->type_name("SECONDS")
            ->check(rules.rule("SECONDS", [](const std::string& v) {
                const auto s = seconds(v);
                return s && *s > 0 ? std::string()
                                   : "invalid --interval '" + v +
                                         "': give a number of seconds above 0";
            }));
    app.add_option("--samba-config", o.samba_config)
        ->type_name("FILE")
        ->check(rules.rule("FILE", [](const std::string& v) {
            return v.empty() ? std::string("--samba-config needs a file") : std::string();
        }));
    app.add_option("DATABASE", o.databases)->required();

    try {
        app.parse(argc, argv);
    } catch (const VersionAsked&) {
        CommandLine c;
        c.out = "ldbusers (Quillmor) " QUILLMOR_VERSION "\n"
                "Copyright (C) 2026 Quillmor developers.\n"
                "License MIT: <https://opensource.org/license/mit>.\n"
                "This is free software: you are free to change and redistribute it.\n"
                "There is NO WARRANTY, to the extent permitted by law.\n";
        return c;
    } catch (const CLI::CallForHelp&) {
        CommandLine c;
        c.out = help_text();
        return c;
    } catch (const CLI::ParseError& e) {
        for (const std::string& arg : app.remaining())
            if (arg.size() > 1 && arg[0] == '-')
                return unknown_option(arg);
        // The message of the rule that failed, or else CLI11's own.
        return usage_error(rules.reason().empty() ? std::string(e.what()) : rules.reason());
    }

    for (const ModeFlag& m : modes)
        if (m.given)
            o.mode = m.mode;
    for (const auto& [name, f] : kFormats)
        if (format == name)
            o.format = f;
    if (timeout_option->count() > 0)
        o.timeout = timeout;
    // What CLI11 cannot say: how many values a positional takes under a flag,
    // an option that needs one of two others, values that another excludes.
    if (o.mode == Mode::WaitEmpty && o.databases.size() > 1)
        return usage_error("--wait-empty waits for one database only");
    if (interval->count() > 0 && !o.watch && o.mode != Mode::WaitEmpty)
        return usage_error("--interval goes with --wait-empty or --watch");
    if (o.watch && o.format != Format::Table && o.format != Format::Json)
        return usage_error("--watch writes a table or json");
    CommandLine c;
    c.options = std::move(o);
    return c;
}

} // namespace quillmor::ldbusers

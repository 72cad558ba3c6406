// The command line as a user meets it: usage errors in one line, an option
// given twice, --help and --version; natively and under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/office_fixture.h"
#include "tests/ldbusers/support.h"

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;
using lt::make_office;
using lt::Office;

// Each case runs ldbusers in the fixture's folder and requires exit code 1, nothing on standard
// output and one line on standard error that ends with the hint to try --help. Cases that give a
// message check ldbusers' exact wording. The rest leave the wording to CLI11 and only require that
// each listed name appears somewhere in the line.
TEST(Ldbusers, UsageErrorsAreOneLineAndExitOne) {
    const Office office = make_office("usage");
    struct Case {
        std::vector<std::string> args;
        std::string message; // ldbusers' own; empty: CLI11's, which names `names`
        // Defaults to empty so that cases with their own message can leave it out. The loop reads
        // it only when message is empty.
        std::vector<std::string> names = {};
    };
    // For example, the first case gives no arguments at all, so CLI11's line must name the missing
    // DATABASE. The "--all=3" case gives a value to a flag, so the line must mention "all".
    const Case cases[] = {
        {{}, "", {"DATABASE"}},
        {{"--connected", "--count", "office.mdb"}, "", {"--connected", "--count"}},
        {{"--all", "--wait-empty", "office.mdb"}, "", {"--all", "--wait-empty"}},
        {{"--suspect", "--count", "--connected", "office.mdb"}, "", {"--suspect"}},
        {{"--format", "xml", "office.mdb"}, "invalid format 'xml': use table, csv, json or prometheus"},
        {{"office.mdb", "--format", ""}, "invalid format '': use table, csv, json or prometheus"},
        {{"--timeout", "5", "office.mdb"}, "", {"--timeout", "--wait-empty"}},
        {{"--interval", "1", "office.mdb"}, "", {"--interval", "--wait-empty"}},
        {{"--wait-empty", "office.mdb", "office.mdb"}, "--wait-empty waits for one database only"},
        {{"--wait-empty", "--interval", "0", "office.mdb"},
         "invalid --interval '0': give a number of seconds above 0"},
        {{"--wait-empty", "--timeout", "soon", "office.mdb"},
         "invalid --timeout 'soon': give a number of seconds"},
        {{"--wait-empty", "--timeout=-1", "office.mdb"},
         "invalid --timeout '-1': give a number of seconds"},
        {{"--wait-empty", "--format", "csv", "office.mdb"}, "", {"--format", "--wait-empty"}},
        {{"--encoding", "klingon", "office.mdb"}, "unknown encoding 'klingon'"},
        {{"office.mdb", "--encoding", ""}, "--encoding needs a code page"},
        {{"--encoding", "1249", "office.mdb"}, "unknown encoding '1249'"},
        {{"office.mdb", "--format"}, "", {"--format"}},
        {{"office.mdb", "--encoding"}, "", {"--encoding"}},
        {{"--all=3", "office.mdb"}, "", {"all"}},
    };
    for (const Case& c : cases) {
        // Each argument is followed by a space, so {"--format", "xml", "office.mdb"} shows as
        // "--format xml office.mdb ". A failed expectation then names the case that broke it.
        std::string shown;
        for (const auto& a : c.args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        const lt::Result r = lt::run_ldbusers(c.args, office.folder);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        if (!c.message.empty()) {
            // The expected text is the message framed by the "ldbusers: " prefix and the help
            // hint, passed through lt::lines like the other whole-text expectations here.
            EXPECT_EQ(r.err, lt::lines("ldbusers: " + c.message + " (try 'ldbusers --help')\n"));
        } else {
            // rfind starting at position 0 can match only at the very start, so this checks the
            // prefix.
            EXPECT_EQ(r.err.rfind("ldbusers: ", 0), 0u) << r.err;
            // The first newline must be the last character, which means exactly one line. An empty
            // err would pass here, because size() - 1 wraps to npos, which is what find returns.
            // The prefix check above rejects that case.
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
            EXPECT_NE(r.err.find(" (try 'ldbusers --help')"), std::string::npos) << r.err;
            for (const std::string& name : c.names)
                EXPECT_NE(r.err.find(name), std::string::npos) << name << " in " << r.err;
        }
    }
}

// An option ldbusers does not have is told in GNU's words, ahead of any
// other fault of the line (a missing DATABASE among them), as getopt does.
TEST(Ldbusers, AnUnknownOptionIsToldInGnuWords) {
    // Unlike the usage errors above, these take two lines in getopt's form. In {"--bogus"} the
    // unknown option is reported instead of the missing DATABASE.
    const Office office = make_office("unknown");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--bogus", "office.mdb"}, "unrecognized option '--bogus'"},
        {{"--bogus"}, "unrecognized option '--bogus'"},
        {{"--count", "--bogus=3", "office.mdb"}, "unrecognized option '--bogus=3'"},
        {{"-a", "office.mdb"}, "invalid option -- 'a'"},
        {{"office.mdb", "-q"}, "invalid option -- 'q'"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        const lt::Result r = lt::run_ldbusers(args, office.folder);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, lt::lines("ldbusers: " + message + "\nTry 'ldbusers --help' for more information.\n"));
    }
}

TEST(Ldbusers, AnOptionGivenTwiceTakesItsLastValue) {
    const Office office = make_office("twice");
    // The later --count and --format=csv are the ones that count. So the answer is CSV rather than
    // JSON: a header, then one row for office.mdb with 0 connected and lt::usage_csv(0, 0), each
    // row ending in CRLF.
    const lt::Result r =
        lt::run_ldbusers({"--count", "--format", "json", "--count", "--format=csv", "office.mdb"},
                         office.folder);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "database,connected,in_use,exclusive,opens,users\r\noffice.mdb,0" +
                         lt::usage_csv(0, 0) + "\r\n");
}

// A timeout may be as long as one likes, in any notation of a number: one
// past what the clock counts waits for ever; nobody in, it ends at once.
TEST(Ldbusers, AVeryLongTimeoutIsTaken) {
    const Office office = make_office("long_timeout");
    // The values cover plain seconds, a lower- and an upper-case exponent, and a number with a
    // leading dot. Because nobody holds the database, --wait-empty ends at once with 0, so even
    // 1E12 seconds never makes the test wait.
    for (const char* timeout : {"--timeout=1e9", "--timeout=1E12", "--timeout=31536001", "--timeout=.5e3"}) {
        const lt::Result r = lt::run_ldbusers({"--wait-empty", timeout, "office.mdb"}, office.folder);
        EXPECT_EQ(r.code, 0) << timeout << ": " << r.err;
        EXPECT_EQ(r.err, "") << timeout;
    }
}

TEST(Ldbusers, HelpAndVersion) {
    const lt::Result help = lt::run_ldbusers({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.err, "");
    // The help text must begin with the usage line. The loop below then requires each option and
    // the exit-status section to appear somewhere after it.
    EXPECT_EQ(help.out.rfind(lt::lines("Usage: ldbusers [--all | --connected"), 0), 0u) << help.out;
    for (const char* option : {"--suspect", "--count", "--format=FORMAT", "--encoding=CODEPAGE",
                               "--wait-empty", "--timeout=SECONDS", "--interval=SECONDS",
                               "Exit status:"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    // QUILLMOR_VERSION is joined to the text by string-literal concatenation, so it must expand to
    // a string literal.
    const lt::Result version = lt::run_ldbusers({"--version"});
    EXPECT_EQ(version.code, 0);
    // As GNU programs give it: the name and version, the copyright, the licence.
    EXPECT_EQ(version.out, lt::lines("ldbusers (Quillmor) " QUILLMOR_VERSION "\n"
                                     "Copyright (C) 2026 Quillmor developers.\n"
                                     "License MIT: <https://opensource.org/license/mit>.\n"
                                     "This is free software: you are free to change and redistribute it.\n"
                                     "There is NO WARRANTY, to the extent permitted by law.\n"));
}

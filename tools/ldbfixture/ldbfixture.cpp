// ldbfixture: makes a database with the lock-file users we ask for, in the
// shapes that real files have, and keeps the chosen ones connected. The
// command line is described in msldbusr/README.md; `ldbfixture --help`
// prints it.
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/ldbfixture/fixture_files.h"
#include "msldbusr/lockfile/fixture_bytes.h"
#include "msldbusr/lockfile/fixture_commands.h"
#include "msldbusr/lockfile/lock_path.h"

namespace lf = quillmor::lockfile;
namespace fx = quillmor::fixture;

namespace {

const char kUsage[] =
    "usage:\n"
    "  ldbfixture make DB [--format jet3|jet4|ace | --version N]\n"
    "                     --user COMPUTER[:SECURITY][*COUNT] ...\n"
    "                     [--pad-computer P] [--pad-security P]\n"
    "                     [--lock-file PATH | --no-lock-file]\n"
    "                     [--commit N,N...] [--corrupted N,N...] [--used N,N...]\n"
    "                     [--entry N=HHHH] [--connected N,N...] [--hold]\n"
    "  ldbfixture sample DB\n"
    "\n"
    "make    writes DB (a header page) and its lock file beside it, one record per\n"
    "        --user in the order given (slot 1 first; *COUNT repeats it; \\xHH in a\n"
    "        name is the byte HH). Without --user the lock file has 0 bytes.\n"
    "--format  jet3 (version 0, 2 KB page, the default), jet4 (version 1), ace\n"
    "        (version 2); --version N writes version byte N (3, 5, 6...).\n"
    "--pad-computer, --pad-security  what follows each name: zero (the default),\n"
    "        blank (blanks, no zero byte) or zero-blank (a zero byte, then blanks).\n"
    "--lock-file  the lock file's path instead of the name the extension gives;\n"
    "        --no-lock-file writes none.\n"
    "--commit, --corrupted, --used  the commit entries of those slots: 00 00 (a\n"
    "        commit in progress), 01 00 (a corrupted page accessed), a used counter;\n"
    "        --entry N=HHHH writes two bytes of hex. Every other entry is 00 01.\n"
    "--connected  takes the user locks of those slots; without --hold they are\n"
    "        released when ldbfixture ends.\n"
    "--hold  keeps the user locks after printing \"ready\", until standard input\n"
    "        ends or a line \"stop\" arrives. Lines \"release N\" and \"hold N\"\n"
    "        disconnect or connect slot N meanwhile (answered \"released N\" or\n"
    "        \"held N\", or \"failed ...\").\n"
    "sample  the sample database: jet3, three computers recorded (ACCOUNTS-PC,\n"
    "        FRONTDESK, WAREHOUSE-2), slots 1 and 3 connected, slot 2 left in the\n"
    "        middle of a commit; held as with --hold.\n";

// Exit code 2 marks a bad command line; failures to write files or take locks return 1.
int usage_error(const std::string& why) {
    std::cerr << "ldbfixture: " << why << "\n\n" << kUsage;
    return 2;
}

std::optional<int> parse_number(const std::string& text, int low, int high) {
    // At most three digits and no sign or blanks, so stoi cannot overflow: "007" gives 7, while
    // "256" fails the range check and "1000" fails the length check.
    if (text.empty() || text.size() > 3 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int n = std::stoi(text);
    if (n < low || n > high)
        return std::nullopt;
    return n;
}

std::optional<std::vector<int>> parse_slots(const std::string& list) {
    std::vector<int> slots;
    std::stringstream in(list);
    std::string item;
    // An empty item, as in "1,,2", fails parse_number and rejects the whole list; a trailing
    // comma, as in "1,2,", yields no further item and is accepted.
    while (std::getline(in, item, ',')) {
        const auto slot = parse_number(item, 1, 255);
        if (!slot)
            return std::nullopt;
        slots.push_back(*slot);
    }
    // An empty argument gives no slots and is rejected.
    if (slots.empty())
        return std::nullopt;
    return slots;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A name with \xHH for any byte (so that 8-bit names pass through any code
// page of the command line) and \\ for a backslash.
std::optional<std::string> unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // "\\\\" is tested before "\\x", so "\\\\x41" is a backslash followed by the letters x41,
        // not an escaped byte.
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
        // All four characters must be present, so a cut-off "\\x4" at the end fails; "\\x41" adds
        // the single byte 0x41.
        if (i + 3 < text.size() && text[i + 1] == 'x' && hex_digit(text[i + 2]) >= 0 &&
            hex_digit(text[i + 3]) >= 0) {
            out += static_cast<char>(hex_digit(text[i + 2]) * 16 + hex_digit(text[i + 3]));
            i += 3;
            continue;
        }
        // Any other backslash, including one at the very end, rejects the whole name.
        return std::nullopt;
    }
    return out;
}

std::optional<lf::Padding> parse_padding(const std::string& text) {
    if (text == "zero")
        return lf::Padding::Zeros;
    if (text == "blank")
        return lf::Padding::Blanks;
    if (text == "zero-blank")
        return lf::Padding::ZeroThenBlanks;
    return std::nullopt;
}

// "N=HHHH": slot N's entry, two bytes in file order.
std::optional<lf::EntryOf> parse_entry(const std::string& text) {
    const auto eq = text.find('=');
    // Exactly four characters must follow '=', which also keeps the indexing below within the
    // string: "3=0100" gives slot 3 with bytes 0x01 and 0x00.
    if (eq == std::string::npos || text.size() != eq + 5)
        return std::nullopt;
    const auto slot = parse_number(text.substr(0, eq), 1, 255);
    int digits[4];
    for (int i = 0; i < 4; ++i)
        digits[i] = hex_digit(text[eq + 1 + static_cast<std::size_t>(i)]);
    if (!slot || digits[0] < 0 || digits[1] < 0 || digits[2] < 0 || digits[3] < 0)
        return std::nullopt;
    return lf::EntryOf{*slot,
                       lf::CommitBytes{static_cast<std::uint8_t>(digits[0] * 16 + digits[1]),
                                       static_cast<std::uint8_t>(digits[2] * 16 + digits[3])}};
}

// One run: the files to write, the slots whose user locks are taken once they exist, and whether
// to keep them afterwards.
struct Command {
    std::string database;
    fx::FixturePlan plan;
    std::vector<int> connected;
    bool hold = false;
};

int hold_until_stopped(fx::UserLockHolder& holder) {
    // Slots connected through standard input use hold, which fails at once if another handle has
    // the lock; it does not wait.
    lf::serve_lock_commands(
        std::cin, std::cout, [&](int slot) { return holder.hold(slot); },
        [&](int slot) { return holder.release(slot); });
    return 0;
}

int run(const Command& c) {
    for (int slot : c.connected) {
        // A slot is connectable only if it has a --user record: with two users, --connected 3 is
        // rejected before any file is written.
        if (slot > static_cast<int>(c.plan.users.size()))
            return usage_error("slot " + std::to_string(slot) + " has no --user");
    }
    // Checked before writing, so a contradictory command line leaves no files behind.
    if (c.plan.no_lock_file && (!c.connected.empty() || c.hold))
        return usage_error("--no-lock-file leaves no lock file to connect to");
    std::string error;
    if (!fx::write_fixture(c.database, c.plan, error)) {
        std::cerr << "ldbfixture: " << error << "\n";
        return 1;
    }
    if (c.plan.no_lock_file)
        return 0;
    // The path is worked out the same way write_fixture did, so the holder opens the lock file
    // that was just written.
    fx::UserLockHolder holder(fx::fixture_lock_path(c.database, c.plan));
    if (!holder.is_open()) {
        std::cerr << "ldbfixture: cannot open the lock file (error " << GetLastError() << ")\n";
        return 1;
    }
    for (int slot : c.connected) {
        // Returning here destroys holder, which releases the slots already taken.
        if (!holder.hold(slot)) {
            std::cerr << "ldbfixture: the user lock of slot " << slot
                      << " is held by someone else\n";
            return 1;
        }
    }
    // Without --hold, the holder's destructor releases every lock on the way out.
    return c.hold ? hold_until_stopped(holder) : 0;
}

// The one sample of the demonstration and the README, held until stopped.
Command sample(const std::string& database) {
    // The sample sets no lock-file path, no version byte and no padding, so the defaults apply:
    // the lock file is named after the extension, and names are padded with zeros.
    const lf::SampleFixture sample = lf::sample_fixture();
    Command c;
    c.database = database;
    c.plan.format = sample.format;
    c.plan.users = sample.users;
    c.plan.entries = sample.entries;
    c.connected = sample.connected;
    c.hold = true;
    return c;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // With no arguments the usage goes to standard output but the exit code is 2; asking for help
    // exits with 0.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << kUsage;
        return args.empty() ? 2 : 0;
    }
    if (args.size() < 2)
        return usage_error("no database named");
    if (args[0] == "sample") {
        if (args.size() != 2)
            return usage_error("sample takes only the database");
        return run(sample(args[1]));
    }
    if (args[0] != "make")
        return usage_error("unknown command \"" + args[0] + "\"");

    // Options are applied in the order given: --format clears an earlier --version, and --version
    // sets the format from its byte, so the last of the two wins.
    Command c;
    c.database = args[1];
    // Padding is collected here and applied to every user once parsing ends, so where
    // --pad-computer or --pad-security appears makes no difference.
    lf::Padding computer_padding = lf::Padding::Zeros;
    lf::Padding security_padding = lf::Padding::Zeros;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that takes a value but comes last fails every value-taking branch below and
        // ends in the unknown-or-incomplete error.
        const bool has_value = i + 1 < args.size();
        if (a == "--hold") {
            c.hold = true;
        } else if (a == "--no-lock-file") {
            c.plan.no_lock_file = true;
        } else if (a == "--lock-file" && has_value) {
            c.plan.lock_file = args[++i];
        } else if (a == "--format" && has_value) {
            const std::string& f = args[++i];
            if (f == "jet3")
                c.plan.format = lf::DatabaseFormat::Jet3;
            else if (f == "jet4")
                c.plan.format = lf::DatabaseFormat::Jet4;
            else if (f == "ace")
                c.plan.format = lf::DatabaseFormat::Newer;
            else
                return usage_error("unknown format \"" + f + "\"");
            c.plan.version.reset();
        } else if (a == "--version" && has_value) {
            const auto v = parse_number(args[++i], 0, 255);
            if (!v)
                return usage_error("--version takes a byte, 0 to 255");
            c.plan.version = static_cast<std::uint8_t>(*v);
            c.plan.format = lf::format_of_version(*c.plan.version);
        } else if ((a == "--pad-computer" || a == "--pad-security") && has_value) {
            const auto p = parse_padding(args[++i]);
            if (!p)
                return usage_error(a + " takes zero, blank or zero-blank");
            (a == "--pad-computer" ? computer_padding : security_padding) = *p;
        } else if (a == "--user" && has_value) {
            std::string user = args[++i];
            int count = 1;
            // The last '*' splits off the count, so "PC*B*2" gives two users named "PC*B". A name
            // whose last '*' has no number after it is rejected; since unescaping comes later,
            // \x2A writes a star that is not taken as a count.
            if (const auto star = user.rfind('*'); star != std::string::npos) {
                const auto n = parse_number(user.substr(star + 1), 1, 255);
                if (!n)
                    return usage_error("*COUNT takes 1 to 255: \"" + user + "\"");
                count = *n;
                user.resize(star);
            }
            // Only the first ':' splits, so the security name may contain colons; with no colon,
            // substr takes the whole string as the computer name.
            const auto colon = user.find(':');
            const auto computer = unescape(user.substr(0, colon));
            const auto security =
                unescape(colon == std::string::npos ? std::string() : user.substr(colon + 1));
            if (!computer || !security)
                return usage_error("a backslash in a name is \\xHH or \\\\: \"" + user + "\"");
            if (computer->empty())
                return usage_error("--user needs a computer name");
            // The 32-byte limit is checked after unescaping, so each \xHH counts as one byte.
            if (computer->size() > 32 || security->size() > 32)
                return usage_error("names hold at most 32 bytes: \"" + user + "\"");
            for (int k = 0; k < count; ++k)
                c.plan.users.push_back({*computer, *security});
        } else if ((a == "--connected" || a == "--commit" || a == "--corrupted" || a == "--used") &&
                   has_value) {
            const auto slots = parse_slots(args[++i]);
            if (!slots)
                return usage_error(a + " takes slot numbers 1 to 255, comma-separated");
            for (int slot : *slots) {
                if (a == "--connected")
                    c.connected.push_back(slot);
                else
                    c.plan.entries.push_back({slot, a == "--commit" ? lf::kCommitInProgressEntry
                                                    : a == "--corrupted" ? lf::kCorruptedPageEntry
                                                                         : lf::used_counter(slot)});
            }
        } else if (a == "--entry" && has_value) {
            const auto entry = parse_entry(args[++i]);
            if (!entry)
                return usage_error("--entry takes N=HHHH, slot 1 to 255 and two bytes of hex");
            c.plan.entries.push_back(*entry);
        } else {
            return usage_error("unknown or incomplete argument \"" + a + "\"");
        }
    }
    // Checked after all options, since *COUNT lets a few --user options together add more than 255
    // records.
    if (c.plan.users.size() > 255)
        return usage_error("a lock file holds at most 255 users");
    for (auto& user : c.plan.users) {
        user.computer_padding = computer_padding;
        user.security_padding = security_padding;
    }
    return run(c);
}

// ldbfixture: makes a database with the lock-file users we ask for, and keeps
// the chosen ones connected. The command line is described in
// msldbusr/README.md; `ldbfixture --help` prints it.
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fixture_files.h"
#include "lockfile/lock_path.h"

namespace lf = quillmor::lockfile;
namespace fx = quillmor::fixture;

namespace {

const char kUsage[] =
    "usage:\n"
    "  ldbfixture make DB [--format jet3|jet4|ace] --user COMPUTER[:SECURITY] ...\n"
    "                     [--connected N,N...] [--commit N,N...] [--hold]\n"
    "  ldbfixture sample DB\n"
    "\n"
    "make    writes DB (a header page) and its lock file beside it, one record per\n"
    "        --user in the order given (slot 1 first). --commit sets the commit\n"
    "        bytes of those slots. --connected takes the user locks of those slots;\n"
    "        without --hold they are released when ldbfixture ends.\n"
    "--hold  keeps the user locks after printing \"ready\", until standard input\n"
    "        ends or a line \"stop\" arrives. Lines \"release N\" and \"hold N\"\n"
    "        disconnect or connect slot N meanwhile (answered \"released N\" or\n"
    "        \"held N\", or \"failed ...\").\n"
    "sample  the sample database: jet3, three computers recorded (ACCOUNTS-PC,\n"
    "        FRONTDESK, WAREHOUSE-2), slots 1 and 3 connected, slot 2 left in the\n"
    "        middle of a write; held as with --hold.\n";

int usage_error(const std::string& why) {
    std::cerr << "ldbfixture: " << why << "\n\n" << kUsage;
    return 2;
}

std::optional<std::vector<int>> parse_slots(const std::string& list) {
    std::vector<int> slots;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos ||
            item.size() > 3)
            return std::nullopt;
        const int slot = std::stoi(item);
        if (slot < 1 || slot > 255)
            return std::nullopt;
        slots.push_back(slot);
    }
    if (slots.empty())
        return std::nullopt;
    return slots;
}

struct Command {
    std::string database;
    fx::FixturePlan plan;
    std::vector<int> connected;
    bool hold = false;
};

int hold_until_stopped(fx::UserLockHolder& holder) {
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line == "stop")
            break;
        std::istringstream words(line);
        std::string verb;
        int slot = 0;
        if (!(words >> verb >> slot) || (verb != "hold" && verb != "release")) {
            std::cout << "failed: unknown line \"" << line << "\"" << std::endl;
            continue;
        }
        const bool ok = verb == "hold" ? holder.hold(slot) : holder.release(slot);
        if (ok)
            std::cout << (verb == "hold" ? "held " : "released ") << slot << std::endl;
        else
            std::cout << "failed " << verb << " " << slot << std::endl;
    }
    return 0;
}

int run(const Command& c) {
    for (int slot : c.connected) {
        if (slot > static_cast<int>(c.plan.users.size()))
            return usage_error("slot " + std::to_string(slot) + " has no --user");
    }
    std::string error;
    if (!fx::write_fixture(c.database, c.plan, error)) {
        std::cerr << "ldbfixture: " << error << "\n";
        return 1;
    }
    fx::UserLockHolder holder(*lf::lock_file_path(c.database));
    if (!holder.is_open()) {
        std::cerr << "ldbfixture: cannot open the lock file (error " << GetLastError() << ")\n";
        return 1;
    }
    for (int slot : c.connected) {
        if (!holder.hold(slot)) {
            std::cerr << "ldbfixture: the user lock of slot " << slot
                      << " is held by someone else\n";
            return 1;
        }
    }
    return c.hold ? hold_until_stopped(holder) : 0;
}

Command sample(const std::string& database) {
    Command c;
    c.database = database;
    c.plan.format = lf::DatabaseFormat::Jet3;
    c.plan.users = {{"ACCOUNTS-PC", "Admin"}, {"FRONTDESK", "Admin"}, {"WAREHOUSE-2", "Admin"}};
    c.plan.writing = {2};
    c.connected = {1, 3};
    c.hold = true;
    return c;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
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

    Command c;
    c.database = args[1];
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has_value = i + 1 < args.size();
        if (a == "--hold") {
            c.hold = true;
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
        } else if (a == "--user" && has_value) {
            const std::string& u = args[++i];
            const auto colon = u.find(':');
            lf::FixtureUser user{u.substr(0, colon),
                                 colon == std::string::npos ? "" : u.substr(colon + 1)};
            if (user.computer.empty())
                return usage_error("--user needs a computer name");
            if (user.computer.size() > 32 || user.security.size() > 32)
                return usage_error("names hold at most 32 bytes: \"" + u + "\"");
            c.plan.users.push_back(user);
        } else if ((a == "--connected" || a == "--commit") && has_value) {
            const auto slots = parse_slots(args[++i]);
            if (!slots)
                return usage_error(a + " takes slot numbers 1 to 255, comma-separated");
            auto& into = a == "--connected" ? c.connected : c.plan.writing;
            into.insert(into.end(), slots->begin(), slots->end());
        } else {
            return usage_error("unknown or incomplete argument \"" + a + "\"");
        }
    }
    if (c.plan.users.size() > 255)
        return usage_error("a lock file holds at most 255 users");
    return run(c);
}

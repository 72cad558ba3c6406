// Clients that come and go for three minutes, at moments drawn from a fixed
// seed, each an SMB client of a real Samba server from a loopback address
// of its own, as the engine is one (it opens the database, makes or opens
// the lock file, takes its user lock, writes its record; the last to leave
// deletes the lock file), some leaving abruptly: the process killed, or its
// TCP connection reset. Two watches, of the database named and of its
// folder, must tell exactly what the clients' own log says: every arrival
// and every leave once, in that order, nothing else, none later than one
// interval and a margin.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "msldbusr/lockfile/fixture_bytes.h"
#include "msldbusr/lockfile/lock_records.h"
#include "tests/ldbusers/samba/live_watch.h"
#include "tests/ldbusers/samba/samba_server.h"

using quillmor::ldbusers_test::said;

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;

namespace {

constexpr int kClients = 16;
constexpr double kSpan = 180;    // seconds from the first moment to the last
constexpr double kGap = 2.5;     // at least between two moments of the schedule
constexpr double kInterval = 1.0; // the watches' --interval
// A margin a loaded 2-core machine keeps for a look (smbstatus and /proc
// read), under one interval, so that an event a whole interval late fails.
constexpr double kMargin = 0.9 * kInterval;
// A client's stamp is taken once the server has answered; the server may
// have released a lock, and a watch told it, a moment before.
constexpr double kEarly = 0.2;

enum class Leave { Clean, Killed, Reset };

struct Moment {
    double at = 0; // seconds after the schedule's start
    int client = 0;
    bool arrives = false;
    Leave leave = Leave::Clean;
};

// The schedule: each client comes once and goes once, at moments at least
// kGap apart, so that every change is one a watch can see.
std::vector<Moment> schedule(unsigned seed) {
    std::mt19937 random(seed);
    const int n = 2 * kClients;
    std::uniform_real_distribution<double> spread(0, kSpan - (n - 1) * kGap);
    std::vector<double> at(static_cast<std::size_t>(n));
    for (double& t : at)
        t = spread(random);
    std::sort(at.begin(), at.end());
    std::vector<Moment> out;
    std::vector<int> in;
    int next = 0;
    for (int i = 0; i < n; ++i) {
        Moment m;
        m.at = at[static_cast<std::size_t>(i)] + i * kGap;
        const int left = n - i;
        // Come while clients are left to come, unless every moment left is
        // needed for those in to go; go at random otherwise.
        const bool must_leave = static_cast<int>(in.size()) >= left || next == kClients;
        m.arrives = !in.empty() ? !must_leave && random() % 2 == 0 : true;
        if (m.arrives) {
            m.client = next++;
            in.push_back(m.client);
        } else {
            const auto who = in.begin() + static_cast<long>(random() % in.size());
            m.client = *who;
            in.erase(who);
            const unsigned how = random() % 4;
            m.leave = how < 2 ? Leave::Clean : how == 2 ? Leave::Killed : Leave::Reset;
        }
        out.push_back(m);
    }
    return out;
}

std::string computer_of(int client) {
    char name[16];
    std::snprintf(name, sizeof name, "CHURN-%02d", client + 1);
    return name;
}

// One line of the log, as a watch says it: "in-use", "connected 3 CHURN-05".
struct Logged {
    std::string said;
    double at = 0; // when the client's lock was granted or it ended (seconds since 1970)
};

// The moment in an answer "... at 1766025600.123456 ...", or 0.
double stamp(const std::string& answer) {
    const auto at = answer.find(" at ");
    return at == std::string::npos ? 0 : std::atof(answer.c_str() + at + 4);
}

std::string listing(const std::vector<std::string>& lines) {
    std::ostringstream out;
    for (const std::string& l : lines)
        out << "  " << l << "\n";
    return out.str();
}

} // namespace

TEST(SambaChurn, TheWatchsEventsAreTheClientsOwnLog) {
    SKIP_WITHOUT_SAMBA();
    // No oplock or lease on the database either, as such shares are set:
    // a client here answers no break while it waits for its next step.
    lt::SambaServer server("churn", "", "  veto oplock files = /*.mdb/*.ldb/*.laccdb/");
    ASSERT_EQ(server.failure(), "");
    const std::string db = server.file("orders.mdb"), conf = "--samba-config=" + server.config();
    // No lock file: the first client makes it, the last to leave cleanly
    // deletes it.
    lt::write_file(db, lf::make_header_page(lf::DatabaseFormat::Jet4));
    const std::vector<Moment> plan = schedule(20261218);

    std::vector<std::unique_ptr<lt::SmbClient>> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.push_back(std::make_unique<lt::SmbClient>(server, "127.0.0." + std::to_string(100 + c)));
        ASSERT_TRUE(clients.back()->ready()) << computer_of(c);
    }
    char interval[16];
    std::snprintf(interval, sizeof interval, "--interval=%g", kInterval);
    lt::EventLog named({lt::ldbusers_program(), "--watch", "--format=json", interval, conf, db});
    lt::EventLog tree({lt::ldbusers_program(), "--watch", "-r", "--format=json", interval, conf, server.folder()});
    ASSERT_TRUE(named.started() && tree.started());

    // The clients' own log, and what a watch must say of it.
    std::vector<Logged> log;
    std::vector<int> slot_of(kClients, 0);
    std::vector<bool> slot_taken(lf::kMaxRecords + 1, false);
    int in = 0;
    const auto start = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (const Moment& m : plan) {
        std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(m.at)));
        lt::SmbClient& client = *clients[static_cast<std::size_t>(m.client)];
        const std::string computer = computer_of(m.client);
        SCOPED_TRACE(computer);
        if (m.arrives) {
            // The lowest slot nobody holds, as the engine takes it.
            int slot = 1;
            while (slot_taken[static_cast<std::size_t>(slot)])
                ++slot;
            slot_taken[static_cast<std::size_t>(slot)] = true;
            slot_of[static_cast<std::size_t>(m.client)] = slot;
            const std::string answer = client.ask("arrive orders.mdb orders.ldb " + std::to_string(slot) + " " +
                                                  lt::record_hex(computer, "Admin"));
            ASSERT_TRUE(answer.starts_with("arrived " + std::to_string(slot) + " at ")) << answer;
            if (in++ == 0)
                log.push_back({"in-use", stamp(answer)});
            log.push_back({"connected " + std::to_string(slot) + " " + computer, stamp(answer)});
            continue;
        }
        const int slot = slot_of[static_cast<std::size_t>(m.client)];
        const char* command = m.leave == Leave::Clean ? "leave delete" : m.leave == Leave::Killed ? "die" : "drop";
        const std::string answer = client.ask(command);
        const char* says = m.leave == Leave::Clean ? "left " : m.leave == Leave::Killed ? "dies at " : "drops at ";
        ASSERT_TRUE(answer.starts_with(says)) << answer;
        slot_taken[static_cast<std::size_t>(slot)] = false;
        log.push_back({"disconnected " + std::to_string(slot) + " " + computer, stamp(answer)});
        if (--in == 0)
            log.push_back({"not-in-use", stamp(answer)});
        // A client that left cleanly ends too; the others have ended.
        clients[static_cast<std::size_t>(m.client)].reset();
    }
    ASSERT_EQ(in, 0);

    std::vector<std::string> expected;
    for (const Logged& l : log)
        expected.push_back(l.said);
    for (lt::EventLog* watch : {&named, &tree}) {
        SCOPED_TRACE(watch == &named ? "--watch" : "--watch -r");
        EXPECT_TRUE(watch->wait_for(log.size())) << watch->errors();
        // Nothing more comes.
        EXPECT_FALSE(watch->wait_for(log.size() + 1, 3000));
        const std::vector<lt::StampedEvent> events = watch->events();
        std::vector<std::string> told;
        for (const lt::StampedEvent& e : events)
            told.push_back(said(e.event));
        // No phantom, no miss, none doubled, in the log's order.
        EXPECT_EQ(told, expected) << "told:\n" << listing(told) << "the clients' log:\n" << listing(expected);
        if (told != expected)
            continue;
        double latest = -1e9;
        for (std::size_t i = 0; i < log.size(); ++i) {
            const double late = events[i].at - log[i].at;
            latest = std::max(latest, late);
            EXPECT_LE(late, kInterval + kMargin) << expected[i];
            EXPECT_GE(late, -kEarly) << expected[i];
        }
        std::printf("%s: %zu events as the log, the latest %.3f s after it\n",
                    watch == &named ? "--watch" : "--watch -r", log.size(), latest);
        EXPECT_EQ(watch->stop(), 0);
        EXPECT_EQ(watch->errors(), "");
    }
}

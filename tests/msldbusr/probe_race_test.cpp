// A client that connects while a query is still probing: it takes its user
// lock fail-immediately, so any byte that a probe keeps would make it fail.
// The checks run during the query, not after it: closing the query's handle
// at its end would free whatever a probe had kept.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "msldbusr/get_users.h"
#include "tests/msldbusr/support.h"

namespace lf = quillmor::lockfile;
namespace fx = quillmor::fixture;
using namespace quillmor::test;

namespace {

// 255 records; the users of slots 1, 100 and 255 are in.
std::string full_database(const std::string& folder, bool all_suspect) {
    fx::FixturePlan plan;
    plan.format = lf::DatabaseFormat::Jet4;
    for (int slot = 1; slot <= 255; ++slot) {
        plan.users.push_back({"WS-" + std::to_string(slot), "Admin"});
        if (all_suspect)
            plan.entries.push_back(
                {slot, slot % 2 ? lf::kCommitInProgressEntry : lf::kCorruptedPageEntry});
    }
    return make_database(folder, "full.mdb", plan);
}

bool present(int slot) {
    return slot == 1 || slot == 100 || slot == 255;
}

} // namespace

// Right after each probe, while the query goes on, another client takes the
// slot fail-immediately: every free slot must be its at once.
TEST(ProbeRace, EachProbedFreeSlotCanBeTakenAtOnceWhileTheQueryGoesOn) {
    const std::string folder = scratch_folder("probe_each");
    struct Case {
        std::int32_t option;
        bool all_suspect;
        std::int32_t answer;
    };
    const Case cases[] = {{2, false, 3}, {8, false, 3}, {4, true, 252}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.option);
        const std::string database = full_database(folder, c.all_suspect);
        fx::UserLockHolder in(lock_path_of(database));
        ASSERT_TRUE(in.hold(1) && in.hold(100) && in.hold(255));

        fx::UserLockHolder comer(lock_path_of(database));
        int probes = 0, taken = 0, refused = 0;
        quillmor::msldbusr::QueryStats stats;
        stats.after_probe = [&](int slot, lf::Probe result) {
            ++probes;
            EXPECT_EQ(result, present(slot) ? lf::Probe::Held : lf::Probe::Free) << "slot " << slot;
            if (present(slot))
                return;
            // Taken and left again at once, as a client that connects and
            // leaves; the query may probe it no more.
            if (comer.hold(slot) && comer.release(slot)) {
                ++taken;
            } else {
                ++refused;
                ADD_FAILURE() << "slot " << slot << " still busy after its probe";
            }
        };
        ResultArray users;
        EXPECT_EQ(
            quillmor::msldbusr::get_users(users.address(), database.c_str(), c.option, &stats),
            c.answer);
        EXPECT_EQ(probes, 255);
        EXPECT_EQ(taken, 252);
        EXPECT_EQ(refused, 0);
        EXPECT_EQ(stats.unlock_calls, 252);
    }
}

// The same through the DLL, with a real race: a client thread that keeps
// coming and going fail-immediately on free slots while queries of a
// 255-record file run one after another. A probe holds its byte for one lock
// call, so a busy slot is free again while the same query still runs; a
// byte kept until the query's end would stay busy all the rest of it.
TEST(ProbeRace, FailImmediatelyClientIsNeverKeptOutUntilTheQueryEnds) {
    Library library;
    ASSERT_TRUE(library.loaded());
    const std::string database = full_database(scratch_folder("probe_race"), false);
    fx::UserLockHolder in(lock_path_of(database));
    ASSERT_TRUE(in.hold(1) && in.hold(100) && in.hold(255));

    // Odd while a query runs; each query adds 2.
    std::atomic<int> query_phase{0};
    std::atomic<bool> done{false};
    std::atomic<int> taken_during{0}, busy{0}, kept_out{0};
    std::thread comer([&] {
        fx::UserLockHolder own(lock_path_of(database));
        // The slots that the query probes well before its last ones, so that
        // a byte busy for a moment is free again long before the query ends.
        int slot = 2;
        while (!done) {
            const int phase = query_phase.load();
            if (phase % 2 == 0) {
                SwitchToThread();
                continue;
            }
            if (own.hold(slot)) {
                own.release(slot);
                if (query_phase.load() == phase)
                    ++taken_during;
            } else {
                ++busy;
                bool got = false;
                while (!got && query_phase.load() == phase) {
                    got = own.hold(slot);
                    if (got)
                        own.release(slot);
                }
                if (!got)
                    ++kept_out;
            }
            do
                slot = slot >= 200 ? 2 : slot + 1;
            while (present(slot));
        }
    });

    ResultArray users;
    int queries = 0, wrong = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && (queries < 100 || taken_during < 500)) {
        ++query_phase;
        const std::int32_t n = library(users.address(), database.c_str(), 2);
        ++query_phase;
        ++queries;
        // The three who are in, and the comer wherever the probes met it.
        if (n < 3)
            ++wrong;
    }
    done = true;
    comer.join();
    std::cout << queries << " queries; the client took " << taken_during.load()
              << " slots while they ran, found " << busy.load() << " busy, kept out to the end "
              << kept_out.load() << "\n";
    EXPECT_EQ(wrong, 0);
    EXPECT_GE(queries, 20);
    EXPECT_GT(taken_during.load(), 0) << "the client never came while a query ran";
    // With a probe that keeps its byte, nearly every query keeps the client
    // out to its end; a momentary busy byte does so only by a rare chance of
    // scheduling.
    EXPECT_LE(kept_out.load(), queries / 10)
        << kept_out.load() << " of " << busy.load()
        << " busy slots stayed busy until their query ended, in " << queries << " queries";
    // Nothing left held by the probes after them.
    fx::UserLockHolder after(lock_path_of(database));
    for (int slot = 2; slot <= 254; ++slot) {
        if (!present(slot)) {
            EXPECT_TRUE(after.hold(slot)) << "slot " << slot;
        }
    }
}

/*
 * Tests answer_query, which turns a parsed lock file, a parsed header page and a probe into a code
 * and a list of computer names. Every case uses the same five-slot office fixture. FakeProbe
 * stands in for real lock checks, so each case can fix which slots are held and then compare the
 * slots probed. Cases cover each option across formats, probing of recorded slots only, failed
 * probes, an empty office, and the values option_from accepts.
 */
#include "msldbusr/lockfile/user_query.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "msldbusr/api.h"
#include "msldbusr/lockfile/fixture_bytes.h"

namespace api = quillmor::msldbusr;
namespace lf = quillmor::lockfile;

namespace {

// The lock file of a small office: four recorded computers, the third slot
// empty (a record that was never written), then a fifth.
lf::LockFile office() {
    // Both names of the third record are empty, so parsing drops it while WAREHOUSE and LAPTOP-7
    // keep slots 4 and 5. As a result, no case ever probes slot 3.
    auto bytes = lf::make_lock_file({{"ACCOUNTS", "Admin"},
                                     {"FRONTDESK", "Admin"},
                                     {"", ""},
                                     {"WAREHOUSE", "Admin"},
                                     {"LAPTOP-7", "Admin"}});
    return lf::parse_lock_file(bytes);
}

// A header page whose `writing` slots hold a commit that never ended (00 00).
lf::HeaderPage header(lf::DatabaseFormat format, std::vector<int> writing) {
    std::vector<lf::EntryOf> entries;
    for (int slot : writing)
        entries.push_back({slot, lf::kCommitInProgressEntry});
    return *lf::parse_header_page(lf::make_header_page(format, entries));
}

// A probe that answers from a set of held slots and notes every slot asked.
struct FakeProbe {
    std::set<int> held;
    std::vector<int> asked;
    // Slots start at 1, so the default of 0 never matches and means no probe fails.
    int fail_on = 0;
    lf::ProbeFn fn() {
        return [this](int slot) {
            asked.push_back(slot);
            // The failing slot is checked before held, so it fails even when it is also listed as
            // held.
            if (slot == fail_on)
                return lf::Probe::Failed;
            return held.count(slot) ? lf::Probe::Held : lf::Probe::Free;
        };
    }
};

} // namespace

// Corrupting probes only slots 2 and 4, whose entries are 00 00. WAREHOUSE at 4 is held and so
// left out, leaving FRONTDESK and a code of 1 in every format.
TEST(AnswerQuery, EachOptionOnOneOffice) {
    // Connected: ACCOUNTS (1) and WAREHOUSE (4). Commit bytes: FRONTDESK (2),
    // who left, and WAREHOUSE (4), who is committing now.
    struct Case {
        lf::Option option;
        lf::DatabaseFormat format;
        std::int32_t code;
        std::vector<std::string> names;
        std::vector<int> probed;
    };
    using F = lf::DatabaseFormat;
    const Case cases[] = {
        {lf::Option::AllRecorded,
         F::Jet3,
         4,
         {"ACCOUNTS", "FRONTDESK", "WAREHOUSE", "LAPTOP-7"},
         {}},
        {lf::Option::Connected, F::Jet3, 2, {"ACCOUNTS", "WAREHOUSE"}, {1, 2, 4, 5}},
        {lf::Option::Corrupting, F::Jet3, 1, {"FRONTDESK"}, {2, 4}},
        {lf::Option::CountOnly, F::Jet3, 2, {}, {1, 2, 4, 5}},
        {lf::Option::Corrupting, F::Jet4, 1, {"FRONTDESK"}, {2, 4}},
        {lf::Option::Corrupting, F::Newer, 1, {"FRONTDESK"}, {2, 4}},
        {lf::Option::Connected, F::Newer, 2, {"ACCOUNTS", "WAREHOUSE"}, {1, 2, 4, 5}},
    };
    const auto lock_file = office();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << static_cast<int>(c.option) << ", format "
                                        << static_cast<int>(c.format));
        FakeProbe probe{{1, 4}, {}, 0};
        const auto answer =
            lf::answer_query(c.option, lock_file, header(c.format, {2, 4}), probe.fn());
        EXPECT_EQ(answer.code, c.code);
        EXPECT_EQ(answer.names, c.names);
        EXPECT_EQ(probe.asked, c.probed);
    }
}

// Slots 3 and 200 are held but never asked, because probes go only to recorded slots, so CountOnly
// gives 2.
TEST(AnswerQuery, ProbesOnlyRecordedSlots) {
    // Held locks past the last record belong to nobody the file names.
    const auto lock_file = lf::parse_lock_file(lf::make_lock_file({{"ONE", ""}, {"TWO", ""}}));
    FakeProbe probe{{1, 2, 3, 200}, {}, 0};
    const auto answer = lf::answer_query(lf::Option::CountOnly, lock_file,
                                         header(lf::DatabaseFormat::Jet3, {}), probe.fn());
    EXPECT_EQ(answer.code, 2);
    EXPECT_EQ(probe.asked, (std::vector<int>{1, 2}));
}

// For each probing option, slot 2 fails. The answer is kUnknownError with no names, not a count
// built from the probes that succeeded.
TEST(AnswerQuery, FailedProbeIsAnErrorNotAGuess) {
    const auto lock_file = office();
    for (auto option : {lf::Option::Connected, lf::Option::CountOnly, lf::Option::Corrupting}) {
        FakeProbe probe{{1}, {}, 2};
        const auto answer =
            lf::answer_query(option, lock_file, header(lf::DatabaseFormat::Jet3, {2}), probe.fn());
        EXPECT_EQ(answer.code, api::kUnknownError) << "option " << static_cast<int>(option);
        EXPECT_TRUE(answer.names.empty());
    }
}

// With no lock held and no suspect entry, every probing option returns 0 rather than an error.
TEST(AnswerQuery, NobodyConnectedIsACountOfZero) {
    const auto lock_file = office();
    for (auto option : {lf::Option::Connected, lf::Option::CountOnly, lf::Option::Corrupting}) {
        FakeProbe probe;
        const auto answer =
            lf::answer_query(option, lock_file, header(lf::DatabaseFormat::Jet3, {}), probe.fn());
        EXPECT_EQ(answer.code, 0) << "option " << static_cast<int>(option);
    }
}

// option_from accepts only 1, 2, 4 and 8. Combinations such as 3, 12 or 15 are rejected, and so
// are zero, negatives and the int32 extremes.
TEST(OptionFrom, OnlyTheFourSingleOptions) {
    for (std::int32_t v : {1, 2, 4, 8})
        EXPECT_TRUE(lf::option_from(v)) << v;
    for (std::int32_t v : {0, -1, 3, 5, 6, 7, 9, 12, 15, 16, INT32_MIN, INT32_MAX})
        EXPECT_FALSE(lf::option_from(v)) << v;
}

// What each record says of its user, and which user locks are probed to know
// it: the rules that the library's options and ldbusers share.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "msldbusr/api.h"
#include "msldbusr/lockfile/fixture_bytes.h"
#include "msldbusr/lockfile/user_query.h"

namespace api = quillmor::msldbusr;
namespace lf = quillmor::lockfile;

namespace {

using F = lf::DatabaseFormat;

// Pairs a label with the DatabaseFormat and the header version byte passed to make_header_page.
// Versions 2, 3, 5 and 6 all use Newer.
struct Format {
    const char* name;
    F format;
    std::uint8_t version;
};

// Every version byte seen in real files.
const Format kFormats[] = {
    {"version 0", F::Jet3, 0},  {"version 1", F::Jet4, 1},  {"version 2", F::Newer, 2},
    {"version 3", F::Newer, 3}, {"version 5", F::Newer, 5}, {"version 6", F::Newer, 6},
};

// A two-byte commit entry and whether it counts as suspect. Only 00 00 and 01 00 do; 00 01, used
// counters and 02 00 do not.
struct EntryCase {
    const char* name;
    lf::CommitBytes bytes;
    bool suspect_entry;
};

const EntryCase kEntries[] = {
    {"neutral 00 01", {0x00, 0x01}, false},
    {"used 9c 01", {0x9C, 0x01}, false},
    {"used 57 04", {0x57, 0x04}, false},
    {"used fe 12", {0xFE, 0x12}, false},
    {"commit in progress 00 00", {0x00, 0x00}, true},
    {"corrupted page 01 00", {0x01, 0x00}, true},
    {"never seen 02 00", {0x02, 0x00}, false},
};

// Fake probe: answers Held for slots in held and Free for all others. It records every slot asked,
// in order, so a test can check which locks were probed and how often.
struct Recorder {
    std::set<int> held;
    std::vector<int> asked;
    lf::ProbeFn fn() {
        // The lambda captures this, so the Recorder must outlive the returned ProbeFn and every
        // call made through it.
        return [this](int slot) {
            asked.push_back(slot);
            return held.count(slot) ? lf::Probe::Held : lf::Probe::Free;
        };
    }
};

} // namespace

// Formats x entry states x user lock held or not: one database per format,
// one record per (entry state, held) pair, its slot holding that entry.
TEST(OptionFour, SuspectExactlyWhenTheEntryIs0000Or0100AndTheLockIsFree) {
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        std::vector<lf::FixtureUser> users;
        std::vector<lf::EntryOf> entries;
        Recorder probe;
        std::vector<std::string> expected_names;
        std::vector<int> expected_probes;
        int slot = 0;
        for (const EntryCase& e : kEntries) {
            for (bool held : {false, true}) {
                // Slots run from 1 to 14, two per entry state, free before held. So slot s holds
                // kEntries[(s-1)/2] and is held exactly when s is even.
                ++slot;
                const std::string computer =
                    std::string(held ? "IN-" : "OUT-") + std::to_string(slot);
                users.push_back({computer, "Admin"});
                entries.push_back({slot, e.bytes});
                if (held)
                    probe.held.insert(slot);
                // A suspect entry is always probed, held or not. Its computer is reported only
                // when the lock is free, because a held lock shows that user still connected.
                if (e.suspect_entry)
                    expected_probes.push_back(slot);
                if (e.suspect_entry && !held)
                    expected_names.push_back(computer);
            }
        }
        const auto header =
            lf::parse_header_page(lf::make_header_page(format.format, entries, format.version));
        ASSERT_TRUE(header);
        const auto lock_file = lf::parse_lock_file(lf::make_lock_file(users));

        // For Corrupting, the code is the number of records that are both suspect and free, and
        // the names are those computers in slot order.
        const auto answer =
            lf::answer_query(lf::Option::Corrupting, lock_file, *header, probe.fn());
        EXPECT_EQ(answer.code, static_cast<std::int32_t>(expected_names.size()));
        EXPECT_EQ(answer.names, expected_names);
        EXPECT_EQ(probe.asked, expected_probes) << "only suspect entries are probed";

        // The same rows with every slot probed (ldbusers' default): each row
        // says connected and suspect, for each case.
        Recorder every{probe.held, {}};
        const auto survey =
            lf::survey_users(lock_file, *header, lf::ProbePlan::EveryRecord, every.fn());
        ASSERT_EQ(survey.code, 0);
        ASSERT_EQ(survey.rows.size(), users.size());
        for (const auto& row : survey.rows) {
            // Reverses the numbering above: records 2k-1 and 2k share kEntries[k-1]. For example,
            // record 5 gives (5-1)/2 = 2, the used 57 04 entry.
            const EntryCase& e = kEntries[(row.record - 1) / 2];
            const bool held = probe.held.count(row.record) > 0;
            SCOPED_TRACE(std::string(e.name) + (held ? ", held" : ", free"));
            // With every record probed, connected is known for each row, and suspect is true only
            // for a suspect entry whose lock is free.
            EXPECT_EQ(row.connected, std::optional<bool>(held));
            EXPECT_EQ(row.suspect, std::optional<bool>(e.suspect_entry && !held));
            EXPECT_EQ(row.login, "Admin");
        }
    }
}

// No entry here is suspect, so Corrupting must answer 0 without a single probe. CountOnly probes
// every record and counts the three held slots 1, 2 and 30.
TEST(OptionFour, NeutralAndUsedEntriesAnswerZeroWithoutAProbe) {
    // Real files whose users all left normally: neutral entries, used
    // counters in the slots that were used, the same computer in many
    // records, some users in now.
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        std::vector<lf::FixtureUser> users;
        std::vector<lf::EntryOf> entries;
        for (int slot = 1; slot <= 37; ++slot) {
            users.push_back({"RECEPTION", slot % 2 ? "Admin" : "admin", lf::Padding::Blanks,
                             lf::Padding::Zeros});
            // Slots that are multiples of 3 get no explicit entry and keep whatever
            // make_header_page writes by default, beside the used counters of the other slots.
            if (slot % 3)
                entries.push_back({slot, lf::used_counter(slot)});
        }
        const auto header =
            lf::parse_header_page(lf::make_header_page(format.format, entries, format.version));
        ASSERT_TRUE(header);
        const auto lock_file = lf::parse_lock_file(lf::make_lock_file(users));
        ASSERT_EQ(lock_file.records.size(), 37u);
        Recorder probe{{1, 2, 30}, {}};
        const auto answer =
            lf::answer_query(lf::Option::Corrupting, lock_file, *header, probe.fn());
        EXPECT_EQ(answer.code, 0);
        EXPECT_TRUE(probe.asked.empty());
        Recorder connected{{1, 2, 30}, {}};
        EXPECT_EQ(lf::answer_query(lf::Option::CountOnly, lock_file, *header, connected.fn()).code,
                  3);
    }
}

// The table fixes probe_plan_for: AllRecorded probes nothing, Connected and CountOnly probe every
// record, and Corrupting probes suspect entries only. An unprobed row has connected unknown.
// Suspect is unknown only where the entry is suspect but the lock was never probed, as in
// AllRecorded's slots 1 and 2.
TEST(Survey, EachPlanProbesWhatItsOptionNeedsAndKnowsWhatItProbed) {
    // Slot 1 suspect entry, held; 2 suspect entry, free; 3 used, held; 4 neutral, free.
    const auto header = *lf::parse_header_page(lf::make_header_page(
        F::Jet4,
        {{1, lf::kCorruptedPageEntry}, {2, lf::kCommitInProgressEntry}, {3, lf::used_counter(3)}}));
    const auto lock_file = lf::parse_lock_file(
        lf::make_lock_file({{"A", "Admin"}, {"B", "Admin"}, {"C", ""}, {"D", ""}}));
    using B = std::optional<bool>;
    struct Case {
        lf::Option option;
        lf::ProbePlan plan;
        std::vector<int> probes;
        std::vector<B> connected, suspect;
        std::vector<std::string> names;
    };
    const B unknown;
    const Case cases[] = {
        {lf::Option::AllRecorded,
         lf::ProbePlan::None,
         {},
         {unknown, unknown, unknown, unknown},
         {unknown, unknown, false, false},
         {"A", "B", "C", "D"}},
        {lf::Option::Connected,
         lf::ProbePlan::EveryRecord,
         {1, 2, 3, 4},
         {true, false, true, false},
         {false, true, false, false},
         {"A", "C"}},
        {lf::Option::CountOnly,
         lf::ProbePlan::EveryRecord,
         {1, 2, 3, 4},
         {true, false, true, false},
         {false, true, false, false},
         {}},
        {lf::Option::Corrupting,
         lf::ProbePlan::SuspectEntries,
         {1, 2},
         {true, false, unknown, unknown},
         {false, true, false, false},
         {"B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.option));
        EXPECT_EQ(lf::probe_plan_for(c.option), c.plan);
        // Slots 1 and 3 are held, so A counts as connected despite its suspect entry. B, free with
        // a suspect entry, is the only name Corrupting reports.
        Recorder probe{{1, 3}, {}};
        const auto survey = lf::survey_users(lock_file, header, c.plan, probe.fn());
        EXPECT_EQ(probe.asked, c.probes);
        ASSERT_EQ(survey.rows.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(survey.rows[i].record, static_cast<int>(i + 1));
            EXPECT_EQ(survey.rows[i].connected, c.connected[i]) << "row " << i + 1;
            EXPECT_EQ(survey.rows[i].suspect, c.suspect[i]) << "row " << i + 1;
        }
        const auto answer = lf::answer_from_survey(c.option, survey);
        EXPECT_EQ(answer.names, c.names);
        // CountOnly returns no names, but its code is the connected count: 2, for slots 1 and 3.
        // For the other options the code equals the number of names.
        EXPECT_EQ(answer.code,
                  c.option == lf::Option::CountOnly ? 2 : static_cast<int>(c.names.size()));
    }
}

// Duplicate records stay separate rows, each with its own record number. Names with 8-bit bytes
// come back exactly as stored.
TEST(Survey, DuplicatesAndEightBitNamesComeBackAsRecorded) {
    // 35 identical records, then names in Windows-1251 bytes.
    std::vector<lf::FixtureUser> users(
        35, {"BUH-PC", "Admin", lf::Padding::Blanks, lf::Padding::Zeros});
    users.push_back({"\xC1\xD3\xD5-\xCF\xCA", "\xC0\xE4\xEC\xE8\xED", lf::Padding::ZeroThenBlanks,
                     lf::Padding::ZeroThenBlanks});
    users.push_back({"\xD1\xCA\xCB\xC0\xC4 \xB9"
                     "2",
                     "admin"});
    const auto lock_file = lf::parse_lock_file(lf::make_lock_file(users));
    const auto header = *lf::parse_header_page(lf::make_header_page(F::Jet3));
    // ProbePlan::None is expected never to call the probe, so an empty ProbeFn is passed.
    const auto survey = lf::survey_users(lock_file, header, lf::ProbePlan::None, {});
    ASSERT_EQ(survey.rows.size(), 37u);
    for (int i = 0; i < 35; ++i) {
        EXPECT_EQ(survey.rows[static_cast<std::size_t>(i)].computer, "BUH-PC");
        EXPECT_EQ(survey.rows[static_cast<std::size_t>(i)].record, i + 1);
    }
    EXPECT_EQ(survey.rows[35].computer, "\xC1\xD3\xD5-\xCF\xCA");
    EXPECT_EQ(survey.rows[35].login, "\xC0\xE4\xEC\xE8\xED");
    EXPECT_EQ(survey.rows[36].computer, "\xD1\xCA\xCB\xC0\xC4 \xB9"
                                        "2");
    // AllRecorded counts every non-empty record, duplicates included: 35 + 2 = 37.
    EXPECT_EQ(lf::answer_from_survey(lf::Option::AllRecorded, survey).code, 37);
}

// A Failed probe stops the survey at once, under both plans, with code kUnknownError and no
// partial rows. Slot 2 has a suspect entry, so SuspectEntries reaches it too.
TEST(Survey, AFailedProbeEndsItWithUnknownError) {
    const auto header =
        *lf::parse_header_page(lf::make_header_page(F::Newer, {{2, lf::kCommitInProgressEntry}}));
    const auto lock_file =
        lf::parse_lock_file(lf::make_lock_file({{"A", ""}, {"B", ""}, {"C", ""}}));
    for (auto plan : {lf::ProbePlan::EveryRecord, lf::ProbePlan::SuspectEntries}) {
        std::vector<int> asked;
        const auto survey = lf::survey_users(lock_file, header, plan, [&](int slot) {
            asked.push_back(slot);
            return slot == 2 ? lf::Probe::Failed : lf::Probe::Free;
        });
        EXPECT_EQ(survey.code, api::kUnknownError);
        EXPECT_TRUE(survey.rows.empty());
        EXPECT_EQ(asked.back(), 2) << "no probe after the failed one";
    }
}

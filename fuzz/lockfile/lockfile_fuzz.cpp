// libFuzzer target: a lock file, a header page and a pattern of held user
// locks from one input, through the parsers and the query selection.
//
// Input: byte 0 picks the option, bytes 1-2 (little-endian) the length of
// the header part, which follows; the rest is the lock file. Slot n's user
// lock is held when bit n of the header part's running checksum says so.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "msldbusr/api.h"
#include "msldbusr/lockfile/header_page.h"
#include "msldbusr/lockfile/lock_records.h"
#include "msldbusr/lockfile/user_query.h"

namespace api = quillmor::msldbusr;
namespace lf = quillmor::lockfile;

namespace {

// Aborts on a failed property so that libFuzzer stops at once and keeps the input that broke it.
void check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Shorter inputs lack the option byte and the two length bytes, so there is nothing to test.
    if (size < 3)
        return 0;
    static constexpr lf::Option kOptions[] = {lf::Option::AllRecorded, lf::Option::Connected,
                                              lf::Option::Corrupting, lf::Option::CountOnly};
    // The option byte is taken modulo 4; for example, 6 picks index 2, Corrupting.
    const lf::Option option = kOptions[data[0] % 4];
    // The little-endian length is clamped to the bytes that follow; for example, bytes 0x10 and
    // 0x01 ask for 272, but in a 100-byte input only 97 are taken, leaving an empty lock file.
    const std::size_t header_size =
        std::min<std::size_t>(data[1] | std::size_t{data[2]} << 8, size - 3);
    const std::span<const std::uint8_t> header_bytes(data + 3, header_size);
    const std::span<const std::uint8_t> lock_bytes(data + 3 + header_size, size - 3 - header_size);

    const lf::LockFile lock_file = lf::parse_lock_file(lock_bytes);
    check(lock_file.records.size() <= lf::kMaxRecords);
    // Any file over the size limit must come back with a fault.
    check(lock_file.fault != lf::LockFileFault::None || lock_bytes.size() <= lf::kMaxLockFileSize);
    int last_slot = 0;
    for (const lf::LockRecord& r : lock_file.records) {
        // Slots must strictly increase within 1..kMaxRecords; last_slot ends as the highest, which
        // bounds the probes below.
        check(r.slot > last_slot && r.slot <= static_cast<int>(lf::kMaxRecords));
        last_slot = r.slot;
        check(!r.computer.empty() && r.computer.size() <= lf::kNameSize &&
              r.security.size() <= lf::kNameSize);
        check(r.computer.back() != ' ' && !lf::has_control_character(r.computer));
    }

    const auto header = lf::parse_header_page(header_bytes);
    // A parsed header never claims a page longer than the bytes it was read from.
    if (header)
        check(header_bytes.size() >= header->page_size);
    // A default page stands in when parsing fails, so the queries still run.
    const lf::HeaderPage page = header.value_or(lf::HeaderPage{});

    std::uint64_t held_bits[4] = {};
    // Byte i is XORed into bits (i%8)*8 of word (i/8)%4; for example, bytes 0 and 32 both land in
    // bits 0-7 of word 0.
    for (std::size_t i = 0; i < header_bytes.size(); ++i)
        held_bits[(i / 8) % 4] ^= std::uint64_t{header_bytes[i]} << (i % 8 * 8);
    int probes = 0;
    const lf::Answer answer = lf::answer_query(option, lock_file, page, [&](int slot) {
        check(slot >= 1 && slot <= last_slot);
        ++probes;
        // Slots 60, 121, 182 and 243 report failed probes, so the failure paths are exercised.
        if (slot % 61 == 60)
            return lf::Probe::Failed;
        return (held_bits[slot / 64] >> (slot % 64)) & 1 ? lf::Probe::Held : lf::Probe::Free;
    });
    // The survey behind the answer: what each plan probes and what its rows
    // may say.
    for (const lf::ProbePlan plan :
         {lf::ProbePlan::None, lf::ProbePlan::EveryRecord, lf::ProbePlan::SuspectEntries}) {
        int survey_probes = 0;
        const lf::Survey survey = lf::survey_users(lock_file, page, plan, [&](int slot) {
            ++survey_probes;
            const bool suspect_entry = lf::is_suspect_state(page.commit_state_of(slot));
            // Under None the callback must never run; under SuspectEntries it runs only for
            // suspect commit states.
            check(plan == lf::ProbePlan::EveryRecord ||
                  (plan == lf::ProbePlan::SuspectEntries && suspect_entry));
            if (slot % 61 == 60)
                return lf::Probe::Failed;
            return (held_bits[slot / 64] >> (slot % 64)) & 1 ? lf::Probe::Held : lf::Probe::Free;
        });
        if (survey.code != 0) {
            // A failed survey reports only kUnknownError and gives no rows.
            check(survey.code == api::kUnknownError && survey.rows.empty());
            continue;
        }
        check(survey.rows.size() == lock_file.records.size());
        for (const lf::UserRow& row : survey.rows) {
            const bool suspect_entry = lf::is_suspect_state(row.entry);
            // A row has a connected value exactly when its plan probed it.
            check(row.connected.has_value() ==
                  (plan == lf::ProbePlan::EveryRecord ||
                   (plan == lf::ProbePlan::SuspectEntries && suspect_entry)));
            // Only a suspect, unconnected entry may be marked suspect, and a non-suspect entry
            // carries an explicit false.
            if (row.suspect.value_or(false))
                check(suspect_entry && row.connected == false);
            if (!suspect_entry)
                check(row.suspect == false);
        }
    }

    check(answer.code == api::kUnknownError ||
          (answer.code >= 0 && answer.code <= static_cast<int>(lock_file.records.size())));
    // At most one probe per record, and none for AllRecorded.
    check(probes <= static_cast<int>(lock_file.records.size()));
    if (option == lf::Option::AllRecorded)
        check(probes == 0);
    // CountOnly gives no names; otherwise a non-negative code equals the number of names.
    if (option == lf::Option::CountOnly)
        check(answer.names.empty());
    else if (answer.code >= 0)
        check(answer.names.size() == static_cast<std::size_t>(answer.code));
    return 0;
}

#include "user_query.h"

#include "error_codes.h"

namespace quillmor::lockfile {

std::optional<Option> option_from(std::int32_t value) {
    switch (value) {
    case 1:
        return Option::AllRecorded;
    case 2:
        return Option::Connected;
    case 4:
        return Option::Corrupting;
    case 8:
        return Option::CountOnly;
    default:
        return std::nullopt;
    }
}

Answer answer_query(Option option, const LockFile& lock_file, const HeaderPage& header,
                    const ProbeFn& probe) {
    Answer answer;
    std::int32_t count = 0;
    for (const LockRecord& record : lock_file.records) {
        bool named = false;
        switch (option) {
        case Option::AllRecorded:
            named = true;
            break;
        case Option::Connected:
        case Option::CountOnly: {
            const Probe p = probe(record.slot);
            if (p == Probe::Failed)
                return Answer{kUnknownError, {}};
            named = p == Probe::Held;
            break;
        }
        case Option::Corrupting: {
            if (!header.commit_known() || !header.writing(record.slot))
                break;
            // Set commit bytes of a connected user mark a write going on now.
            const Probe p = probe(record.slot);
            if (p == Probe::Failed)
                return Answer{kUnknownError, {}};
            named = p == Probe::Free;
            break;
        }
        }
        if (!named)
            continue;
        ++count;
        if (option != Option::CountOnly)
            answer.names.push_back(record.computer);
    }
    answer.code = count;
    return answer;
}

} // namespace quillmor::lockfile

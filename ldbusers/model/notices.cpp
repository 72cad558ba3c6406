/*
 * Writes the run's notices to standard error, each after an optional journal priority prefix and
 * the program's name. Notices remembers which blind-spot reasons and lock files it has already
 * reported, so each is told once a run. For one examination, about reports both, then adds the
 * Samba-only and unseen-lock warnings only when every user lock was tested.
 */
#include "ldbusers/model/notices.h"

#include <cstdio>

#include "ldbusers/model/in_use.h"

namespace quillmor::ldbusers {

std::string priority_prefix(bool journal, Priority priority) {
    if (!journal)
        return {};
    // Warning ranks 4, for example, so its prefix is "<4>".
    return "<" + std::to_string(static_cast<int>(priority)) + ">";
}

void say(const Terminal& terminal, const std::string& line, Priority priority) {
    terminal.write(stderr, priority_prefix(terminal.journal(), priority) + "ldbusers: " + line + "\n");
    std::fflush(stderr);
}

void Notices::blind_spots(const WhoIsIn& who) {
    // insert's second is false for a reason already told, so each reason is said once a run.
    for (const BlindSpot& spot : who.unseen)
        if (blind_told_.insert(spot.reason).second)
            say(terminal_, blind_line(spot));
}

void Notices::partial_record(const DatabaseReport& r, const TextOf& text) {
    const std::size_t n = r.reading.partial_record_bytes;
    // An empty tail, or a lock file already reported, says nothing.
    if (n == 0 || !partial_told_.insert(r.reading.lock_file).second)
        return;
    say(terminal_, "the lock file '" + text.path(r.reading.lock_file) + "': " + std::to_string(n) +
                       (n == 1 ? " byte" : " bytes") +
                       " past the last whole record; only the whole records are read");
}

void Notices::about(const Examination& i, const TextOf& text) {
    const DatabaseReport& r = i.report;
    blind_spots(who_of(r));
    partial_record(r, text);
    // The two warnings rest on the rows' connected state, which holds for every record only when
    // every lock was tested.
    if (!r.every_lock_tested)
        return;
    if (auto w = samba_only_warning(text.path(r.path), i))
        say(terminal_, *w);
    if (auto w = unseen_lock_warning(text.path(r.path), r.usage, who_of(r)))
        say(terminal_, *w);
}

} // namespace quillmor::ldbusers

/*
 * Works out the figures and words that the answers give about open handles. usage_of takes the
 * counts and Samba clients from OpenHandles. The text functions then turn a Usage and a WhoIsIn
 * into warnings and lists. unseen_lock_warning, unexplained_opens and open_users_text say
 * something only when who.by_open() lists users known by their open alone.
 */
#include "ldbusers/model/in_use.h"

#include <algorithm>

namespace quillmor::ldbusers {

namespace {

// times(1, "the lock file") gives "1 open of the lock file", and times(2, ...) gives "2 opens of
// ...".
std::string times(int n, const char* what) {
    return std::to_string(n) + (n == 1 ? " open of " : " opens of ") + what;
}

// Gives "A, B" for two names and "" for none.
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

} // namespace

Usage usage_of(const std::optional<OpenHandles>& handles, const WhoIsIn& who) {
    Usage u;
    u.exclusive = who.exclusive;
    if (handles) {
        // With no handles, opens and database_opens stay empty (not known). The clients of both
        // files are merged, sorted and deduplicated, so a machine with both files open shows once.
        u.opens = handles->lock_file.count;
        u.database_opens = handles->database.count;
        u.clients = handles->database.clients;
        u.clients.insert(u.clients.end(), handles->lock_file.clients.begin(),
                         handles->lock_file.clients.end());
        std::sort(u.clients.begin(), u.clients.end());
        u.clients.erase(std::unique(u.clients.begin(), u.clients.end()), u.clients.end());
    }
    return u;
}

std::optional<std::string> unseen_lock_warning(const std::string& database, const Usage& usage,
                                               const WhoIsIn& who) {
    const std::vector<User> hidden = who.by_open();
    // Only where the lock file is open: a database held open with no lock
    // file keeps no lock anywhere.
    if (usage.opens.value_or(0) == 0 || hidden.empty() ||
        std::all_of(hidden.begin(), hidden.end(), [](const User& u) { return u.exclusive; }))
        return std::nullopt;
    // With 2 opens and 1 held lock this reads "open 2 times but 1 user lock is held"; with none
    // held it reads "but no user lock is held".
    const int connected = who.held();
    return "'" + database + "': the lock file is open " + std::to_string(*usage.opens) +
           (*usage.opens == 1 ? " time" : " times") + " but " +
           (connected == 0 ? std::string("no") : std::to_string(connected)) + " user " +
           (connected <= 1 ? "lock is" : "locks are") +
           " held: a client may keep its user lock on its own machine under an oplock or "
           "lease" +
           (usage.clients.empty() ? std::string() : " (" + joined(usage.clients) + ")") +
           "; on a Samba server add to the share: " + kVetoOplockLine;
}

std::string open_files_text(const Usage& usage) {
    std::vector<std::string> parts;
    // An exclusive open stands in for the database's count. For example, 2 database opens and 1
    // lock-file open with client A give "2 opens of the database, 1 open of the lock file (A)".
    if (usage.exclusive.value_or(false))
        parts.push_back("an exclusive open of the database");
    else if (usage.database_opens.value_or(0) > 0)
        parts.push_back(times(*usage.database_opens, "the database"));
    if (usage.opens.value_or(0) > 0)
        parts.push_back(times(*usage.opens, "the lock file"));
    std::string out = joined(parts);
    if (!out.empty() && !usage.clients.empty())
        out += " (" + joined(usage.clients) + ")";
    return out;
}

std::string unexplained_opens(const Usage& usage, const WhoIsIn& who) {
    return who.by_open().empty() ? std::string() : open_files_text(usage);
}

std::string open_users_text(const WhoIsIn& who, const ToUtf8& name) {
    std::vector<std::string> named;
    for (const User& u : who.by_open()) {
        // A user with a record and a computer is named by that computer through `name`; otherwise
        // the name comes from user_name(u).
        const bool by_record = u.record > 0 && !u.computer.empty();
        const std::string called = by_record ? name(u.computer) : user_name(u);
        if (called.empty())
            continue;
        std::vector<std::string> known;
        if (u.record > 0)
            known.push_back("record " + std::to_string(u.record));
        // The host and the address are listed only when they are non-empty, differ from the name
        // used and are not already listed, so a value equal to the name is not repeated.
        for (const std::string* s : {&u.host, &u.address})
            if (!s->empty() && *s != called && std::find(known.begin(), known.end(), *s) == known.end())
                known.push_back(*s);
        named.push_back(called + (known.empty() ? std::string() : " (" + joined(known) + ")"));
    }
    return joined(named);
}

std::string connected_list(const std::vector<lockfile::UserRow>& rows, const ToUtf8& name) {
    std::string out;
    for (const lockfile::UserRow& u : rows) {
        // A row whose connected state is not known counts as not connected.
        if (!u.connected.value_or(false))
            continue;
        if (!out.empty())
            out += ", ";
        out += name(u.computer);
    }
    return out;
}

} // namespace quillmor::ldbusers

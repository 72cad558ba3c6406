/*
 * Turns each Blind reason into its short name for json and the metrics, and into a sentence for
 * people. samba_reason supplies the middle of the sentence for the Samba reasons, and blind_line's
 * default branch wraps it in the smbd sentence. add_blind_spot keeps at most one spot per reason,
 * and the first one added stays.
 */
#include "ldbusers/model/blind_spots.h"

#include <algorithm>

namespace quillmor::ldbusers {

std::string_view blind_name(Blind reason) {
    switch (reason) {
    case Blind::Processes:
        return "processes";
    case Blind::HiddenProcesses:
        return "hidepid";
    case Blind::SambaMissing:
        return "smbstatus-missing";
    case Blind::SambaFailed:
        return "smbstatus-failed";
    case Blind::SambaTimedOut:
        return "smbstatus-timed-out";
    case Blind::SambaOtherServer:
        return "smbstatus-other-server";
    case Blind::SmbdUnlisted:
        return "smbd-unlisted";
    }
    // Reached only for a value outside the enumeration, since every enumerator returns above.
    return "";
}

namespace {

// Why Samba's view of the smbd that holds the files was not had.
std::string_view samba_reason(Blind reason) {
    switch (reason) {
    case Blind::SambaMissing:
        return "smbstatus is not installed";
    case Blind::SambaFailed:
        return "smbstatus failed";
    case Blind::SambaTimedOut:
        return "smbstatus did not answer in time";
    case Blind::SambaOtherServer:
        return "smbstatus answered for another server";
    default:
        // SmbdUnlisted lands here, as would any reason without a case of its own.
        return "Samba's view does not list those opens";
    }
}

} // namespace

std::string blind_line(const BlindSpot& spot) {
    // A detail such as "exit 1" becomes " (exit 1)"; an empty detail adds nothing.
    const std::string detail = spot.detail.empty() ? std::string() : " (" + spot.detail + ")";
    switch (spot.reason) {
    case Blind::Processes:
        // Here the detail goes inside the parentheses that are already open, so a detail of "3
        // processes" gives "...every process's files; 3 processes not seen)".
        return "cannot see who has the files open (only root, or a program with CAP_SYS_PTRACE "
               "and CAP_DAC_READ_SEARCH, sees every process's files" +
               (spot.detail.empty() ? std::string() : "; " + spot.detail + " not seen") +
               "): the answer may be incomplete";
    case Blind::HiddenProcesses:
        return "/proc is mounted with hidepid" + detail +
               ": other users' processes are not listed; the answer may be incomplete";
    default:
        return "smbd has the files open, but " + std::string(samba_reason(spot.reason)) + detail +
               ": Samba's clients are counted by smbd's open files alone";
    }
}

void add_blind_spot(std::vector<BlindSpot>& into, BlindSpot spot) {
    // The search is linear. A later spot with the same reason but other detail is dropped, so the
    // first detail is the one shown.
    if (std::none_of(into.begin(), into.end(),
                     [&](const BlindSpot& s) { return s.reason == spot.reason; }))
        into.push_back(std::move(spot));
}

} // namespace quillmor::ldbusers

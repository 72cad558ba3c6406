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
    return "";
}

std::string blind_line(const BlindSpot& spot) {
    const std::string detail = spot.detail.empty() ? std::string() : " (" + spot.detail + ")";
    switch (spot.reason) {
    case Blind::Processes:
        return "cannot see who has the files open (only root, or a program with CAP_SYS_PTRACE "
               "and CAP_DAC_READ_SEARCH, sees every process's files" +
               (spot.detail.empty() ? std::string() : "; " + spot.detail + " not seen") +
               "): the answer may be incomplete";
    case Blind::HiddenProcesses:
        return "/proc is mounted with hidepid" + detail +
               ": other users' processes are not listed; the answer may be incomplete";
    case Blind::SambaMissing:
        return "smbd has the files open, but smbstatus is not installed" + detail +
               ": Samba's clients are counted by smbd's open files alone";
    case Blind::SambaFailed:
        return "smbd has the files open, but smbstatus failed" + detail +
               ": Samba's clients are counted by smbd's open files alone";
    case Blind::SambaTimedOut:
        return "smbd has the files open, but smbstatus did not answer in time" + detail +
               ": Samba's clients are counted by smbd's open files alone";
    case Blind::SambaOtherServer:
        return "smbd has the files open, but smbstatus answered for another server" + detail +
               ": Samba's clients are counted by smbd's open files alone";
    case Blind::SmbdUnlisted:
        return "smbd has the files open, but Samba's view does not list those opens" + detail +
               ": Samba's clients are counted by smbd's open files alone";
    }
    return {};
}

void add_blind_spot(std::vector<BlindSpot>& into, BlindSpot spot) {
    if (std::none_of(into.begin(), into.end(),
                     [&](const BlindSpot& s) { return s.reason == spot.reason; }))
        into.push_back(std::move(spot));
}

} // namespace quillmor::ldbusers

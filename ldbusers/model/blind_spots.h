// The sources of a look that could hide a user and could not be seen, each
// with its reason: part of every answer (a line on standard error, json's
// "unseen", a metric per reason, a note under the table), and the reason
// why --count and --wait-empty never answer "nobody" from such a look.
// Platform-free.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillmor::ldbusers {

enum class Blind {
    Processes,        // other processes' open files not seen (not root, or a capability missing)
    HiddenProcesses,  // /proc mounted with hidepid: other users' processes not listed
    SambaMissing,     // smbd holds a file, and smbstatus is not installed
    SambaFailed,      // smbstatus failed
    SambaTimedOut,    // smbstatus did not answer in time
    SambaOtherServer, // smbstatus answered for another server than the smbd holding the file
    SmbdUnlisted,     // an smbd holds the file, and Samba's view does not list its opens
};

struct BlindSpot {
    Blind reason = Blind::Processes;
    std::string detail; // what the system said, or "" (one line, UTF-8 or bytes)
    friend bool operator==(const BlindSpot&, const BlindSpot&) = default;
};

// The reason's name in json's "unseen" and the metrics' label "reason":
// "processes", "hidepid", "smbstatus-missing", "smbstatus-failed",
// "smbstatus-timed-out", "smbstatus-other-server", "smbd-unlisted".
std::string_view blind_name(Blind reason);

// Every reason, in the order of the enumeration (for the metrics).
inline constexpr Blind kBlindReasons[] = {Blind::Processes,     Blind::HiddenProcesses,
                                          Blind::SambaMissing,  Blind::SambaFailed,
                                          Blind::SambaTimedOut, Blind::SambaOtherServer,
                                          Blind::SmbdUnlisted};

// The sentence for people, without the program's name: "cannot see who
// has the files open (only root, or a program with CAP_SYS_PTRACE and
// CAP_DAC_READ_SEARCH, sees every process's files; 3 processes not seen):
// the answer may be incomplete".
std::string blind_line(const BlindSpot& spot);

// Adds `spot` to `into` unless a spot of the same reason is there.
void add_blind_spot(std::vector<BlindSpot>& into, BlindSpot spot);

} // namespace quillmor::ldbusers

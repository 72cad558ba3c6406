// How long an open of a database's file waits for a client to answer the
// break of its oplock (Samba's kernel oplocks), in whole seconds: the bound
// that the help text and the man page state, and the failure names.
// Platform-free. Well below the kernel's own lease-break-time (45 s by
// default), after which the kernel takes the lease from a client that never
// answers: the open gives up first, and says why.
#pragma once

#include <string>

namespace quillmor::ldbusers {

inline constexpr int kOplockAnswerSeconds = 5;

// "the client holding an oplock on 'PATH' did not answer within 5 s"
inline std::string oplock_unanswered(const std::string& path) {
    return "the client holding an oplock on '" + path + "' did not answer within " +
           std::to_string(kOplockAnswerSeconds) + " s";
}

} // namespace quillmor::ldbusers

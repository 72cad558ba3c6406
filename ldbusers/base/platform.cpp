// The facts of the platform that the core is compiled for: Windows ("\r\n",
// '\\' and '/', names compared ignoring case, in the system's ANSI code
// page), or Linux ("\n", '/', names compared byte for byte).
#include "ldbusers/base/platform.h"

#include "ldbusers/base/oplock_answer.h"

namespace quillmor::ldbusers {

#ifdef _WIN32
const PlatformFacts kPlatform{"\r\n", "\\/", true, "the system's ANSI code page",
                              "each lock is tested as the lock-file user library tests it, by\n"
                              "taking it for a moment and releasing it at once.\n",
                              false, false};
#else
const PlatformFacts kPlatform{"\n", "/", false, "Windows-1252",
                              "on Linux the locks are tested without taking any (F_OFD_GETLK),\n"
                              "so a client that is opening the database is never disturbed. An open that\n"
                              "breaks a client's oplock (Samba's kernel oplocks = yes) waits 5 s at most\n"
                              "for the client's answer; then the file cannot be read, and the client is\n"
                              "said not to have answered.\n",
                              true, true};
// The help states the bound in words above.
static_assert(kOplockAnswerSeconds == 5, "the help text's oplock bound");
#endif

} // namespace quillmor::ldbusers

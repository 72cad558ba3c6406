// The handler that std::terminate calls, for quillmor.exe.
//
// The run-time library's default one prints the type of the exception that
// escaped and its what() to the standard error stream, which a windowed
// program does not have, before it aborts; to name the type it brings a C++
// demangler and a printf along, about a fifth of the program. This one only
// aborts, as that one does after its message. Exceptions that are caught
// (every handler's failure at the event loop, the history file's errors)
// never get here.
#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
    std::abort();
}

} // namespace __gnu_cxx

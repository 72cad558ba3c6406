/*
 * Runs the line protocol that a lock-holding process answers on its standard input. For each
 * command it calls hold or release and writes exactly one answer line.
 */
#include "msldbusr/lockfile/fixture_commands.h"

#include <istream>
#include <ostream>
#include <sstream>
#include <string>

namespace quillmor::lockfile {

void serve_lock_commands(std::istream& in, std::ostream& out,
                         const std::function<bool(int slot)>& hold,
                         const std::function<bool(int slot)>& release) {
    // Every answer ends with endl, which flushes it, so a process reading the pipe sees it at
    // once. "ready" tells that process the holder is now listening.
    out << "ready" << std::endl;
    std::string line;
    while (std::getline(in, line)) {
        // Scripts and Windows pipes may end lines with CR LF or trailing blanks.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line == "stop")
            break;
        std::istringstream words(line);
        std::string verb;
        int slot = 0;
        // Words after the slot number are ignored, so "hold 3 x" holds slot 3. An empty line or a
        // slot that is not a number is an unknown line.
        if (!(words >> verb >> slot) || (verb != "hold" && verb != "release")) {
            out << "failed: unknown line \"" << line << "\"" << std::endl;
            continue;
        }
        const bool ok = verb == "hold" ? hold(slot) : release(slot);
        if (ok)
            out << (verb == "hold" ? "held " : "released ") << slot << std::endl;
        else
            out << "failed " << verb << " " << slot << std::endl;
    }
}

} // namespace quillmor::lockfile

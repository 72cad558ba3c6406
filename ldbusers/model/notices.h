// What a run says on standard error beside its answer, one line each after
// the program's name. Platform-free.
#pragma once

#include <set>
#include <string>

#include "ldbusers/text/encoding.h"
#include "ldbusers/model/examine.h"
#include "ldbusers/base/text_of.h"

namespace quillmor::ldbusers {

// How much a line on standard error matters, as the journal ranks it.
enum class Priority { Error = 3, Warning = 4, Notice = 5 };

// What begins a line of that priority on standard error: "<3>", "<4>" or
// "<5>" when standard error is the journal, else nothing.
std::string priority_prefix(bool journal, Priority priority);

// "ldbusers: LINE" on standard error, at once, after its priority's prefix
// where the terminal's standard error is the journal.
void say(const Terminal& terminal, const std::string& line, Priority priority = Priority::Warning);

// What the examinations of a run have to say beside their answers: each
// blind spot of its looks (once a run for each reason; none on Windows,
// where nobody counts another process's handles), a lock file cut in the
// middle of a record (once for each), and each client whose user lock
// stays on its machine.
class Notices {
  public:
    explicit Notices(const Terminal& terminal) : terminal_(terminal) {}
    void blind_spots(const WhoIsIn& who);
    void partial_record(const DatabaseReport& report, const TextOf& text);
    // All of them, for one examination.
    void about(const Examination& examination, const TextOf& text);

  private:
    const Terminal& terminal_;
    std::set<Blind> blind_told_;
    std::set<std::string> partial_told_;
};

} // namespace quillmor::ldbusers

// Windows: no Samba configuration to read here; --check belongs on the
// Linux file server that shares the database.
#include "ldbusers/modes/platform_half.h"

namespace quillmor::ldbusers {

std::vector<Finding> check_database(const std::string&, const std::string&, const std::string&,
                                    const LockFileState&) {
    return {{Severity::Error, "cannot be checked here: --check reads the Samba configuration of "
                              "the Linux file server that shares it; run ldbusers --check there"}};
}

} // namespace quillmor::ldbusers

// The small office that the tests of several subjects share: a database and
// its lock file in a scratch folder of their own.
#pragma once

#include <string>

namespace quillmor::ldbusers_test {

// Five records of a small office in the 2 KB-page format: ACCOUNTS-PC (1)
// and WAREHOUSE-2 (3) connected, FRONTDESK (2) left after reaching a
// corrupted page (01 00), WAREHOUSE-2 committing now (00 00), ACCOUNTS-PC
// recorded a second time (4), and a login that csv has to quote (5). Slots
// 1 and 4 have been used before (counters); names padded as real writers
// pad them.
struct Office {
    std::string folder;
    std::string database = "office.mdb";
    std::string lock_file = "office.ldb";
};

Office make_office(const std::string& name);

} // namespace quillmor::ldbusers_test

// The work of LDBUser_GetUsers, apart from its export so that tests and the
// benchmark can count the lock calls that one query makes.
//
// get_users(users, database, option): reads the header page of `database`
// and its lock file, probes the user locks that `option` needs, and answers
// the number of entries (>= 0) or an error code (< 0, msldbusr/api.h).
// Under options 1, 2 and 4 a count n > 0 leaves the names, as 8-bit text in
// byte strings, in elements 1 to n of *users, resized to exactly n elements
// with lower bound 1 (a null *users gets a new array). A count of 0 and
// option 8 leave the array as it was. Holds no file open after it returns.
#pragma once

#include <windows.h>

#include <oleauto.h>

#include <cstdint>

#include "msldbusr/win_files.h"

namespace quillmor::msldbusr {

std::int32_t get_users(SAFEARRAY** users, const char* database, std::int32_t option,
                       QueryStats* stats = nullptr);

} // namespace quillmor::msldbusr

// Answers of LDBUser_GetUsers below zero. The program shows a fixed text for
// each (the comment beside the code), so each code names one cause only.
#pragma once

#include <cstdint>

namespace quillmor::lockfile {

inline constexpr std::int32_t kCantOpenLockFile = -1;    // "Can't open the LDB file"
inline constexpr std::int32_t kNoUserConnected = -2;     // never given: 0 says so
inline constexpr std::int32_t kCantCreateArray = -3;     // "Can't create an Array"
inline constexpr std::int32_t kCantRedimArray = -4;      // "Can't redimension Array"
inline constexpr std::int32_t kBadArrayArgument = -5;    // "Invalid argument passed"
inline constexpr std::int32_t kAllocationError = -6;     // "Memory allocation error"
inline constexpr std::int32_t kBadIndex = -7;            // "Bad index"
inline constexpr std::int32_t kOutOfMemory = -8;         // "Out of memory"
inline constexpr std::int32_t kBadDatabaseArgument = -9; // "Invalid Argument"
inline constexpr std::int32_t kLockFileCorrupt = -10;    // "LDB is suspected as corrupted"
inline constexpr std::int32_t kBadOptionArgument = -11;  // "Invalid argument"
inline constexpr std::int32_t kCantReadDatabase = -12;   // "Unable to read MDB file"
inline constexpr std::int32_t kCantOpenDatabase = -13;   // "Can't open the MDB file"
inline constexpr std::int32_t kLockFileAbsent =
    -14; // "Can't find the LDB file - Database not in use"
inline constexpr std::int32_t kUnknownError = -15; // "Unknown Error"

} // namespace quillmor::lockfile

// The contract of the lock-file user library msldbusr.dll: its one entry
// point, the error codes it answers and the text the program shows for each.
// The library's definition, the program's binding, the tests' stand-in
// libraries, ldbusers and the platform-free reading of answers all take them
// from here. The codes and texts are platform-free; the prototype is the
// Windows export.
//
//   LDBUser_GetUsers(users, database, option)
//   users     the address of the result array's pointer: the library may
//             resize the array or store another array's pointer there. After
//             an answer n > 0 (options 1, 2, 4) elements 1..n hold one
//             computer name each, as zero-terminated ANSI bytes in the string.
//   database  the database path as typed: zero-terminated ANSI, never empty.
//   option    exactly one of 1, 2, 4, 8.
//   result    > 0 the number of entries (the user count under option 8),
//             0 none, < 0 an error code (-1 to -15 have texts of their own).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quillmor::msldbusr {

// The options: exactly one per call.
inline constexpr std::int32_t kAllUsers = 1;       // every computer recorded since the lock file was made
inline constexpr std::int32_t kConnectedUsers = 2; // those connected now
inline constexpr std::int32_t kSuspectUsers = 4;   // those suspected of leaving the database damaged
inline constexpr std::int32_t kUserCount = 8;      // only the number connected

// Answers below zero. Each code names one cause only.
inline constexpr std::int32_t kCantOpenLockFile = -1;
inline constexpr std::int32_t kNoUserConnected = -2; // never given: 0 says so
inline constexpr std::int32_t kCantCreateArray = -3;
inline constexpr std::int32_t kCantRedimArray = -4;
inline constexpr std::int32_t kBadArrayArgument = -5;
inline constexpr std::int32_t kAllocationError = -6;
inline constexpr std::int32_t kBadIndex = -7;
inline constexpr std::int32_t kOutOfMemory = -8;
inline constexpr std::int32_t kBadDatabaseArgument = -9;
inline constexpr std::int32_t kLockFileCorrupt = -10;
inline constexpr std::int32_t kBadOptionArgument = -11;
inline constexpr std::int32_t kCantReadDatabase = -12;
inline constexpr std::int32_t kCantOpenDatabase = -13;
inline constexpr std::int32_t kLockFileAbsent = -14;
inline constexpr std::int32_t kUnknownError = -15;

// The text of error code -k is kErrorTexts[k - 1], for k from 1 to 15.
// "Invalid Argument" (-9) and "Invalid argument" (-11) are both the library's.
inline constexpr std::array<std::string_view, 15> kErrorTexts = {
    "Can't open the LDB file",
    "No user connected",
    "Can't create an Array",
    "Can't redimension Array",
    "Invalid argument passed",
    "Memory allocation error",
    "Bad index",
    "Out of memory",
    "Invalid Argument",
    "LDB is suspected as corrupted",
    "Invalid argument",
    "Unable to read MDB file",
    "Can't open the MDB file",
    "Can't find the LDB file - Database not in use",
    "Unknown Error",
};

// The text of any code: its kErrorTexts entry for -1 to -15, "Unknown Error"
// for every other value.
constexpr std::string_view ErrorText(std::int32_t code) noexcept {
    if (code <= -1 && code >= -static_cast<std::int32_t>(kErrorTexts.size()))
        return kErrorTexts[static_cast<std::size_t>(-code) - 1];
    return kErrorTexts.back();
}

} // namespace quillmor::msldbusr

#ifdef _WIN32
// SAFEARRAY's own tag, so that this header needs no Windows header.
struct tagSAFEARRAY;

extern "C" std::int32_t __stdcall LDBUser_GetUsers(tagSAFEARRAY** users, const char* database,
                                                   std::int32_t option);
#endif

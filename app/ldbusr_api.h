// The one entry point of the lock-file user library msldbusr.dll that the
// program uses, as the library exports it (undecorated name, stdcall).
//
//   users     the address of the result array's pointer: the library may
//             resize the array or store another array's pointer there. After
//             an answer n > 0 (options 1, 2, 4) elements 1..n hold one
//             computer name each, as zero-terminated ANSI bytes in the string.
//   database  the database path as typed: zero-terminated ANSI, never empty.
//   option    exactly one of 1, 2, 4, 8.
//   result    > 0 the number of entries (the user count under option 8),
//             0 none, < 0 an error code (-1 to -15 have texts of their own).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>

extern "C" std::int32_t WINAPI LDBUser_GetUsers(SAFEARRAY** users, const char* database,
                                                std::int32_t option);

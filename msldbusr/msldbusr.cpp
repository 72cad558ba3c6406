// The library's one entry point, defined against its declared prototype
// (msldbusr/api.h), so the compiler holds the export to the contract. The
// work is in get_users.h; this file only gives it the name and calling
// convention that callers resolve.
#include "msldbusr/api.h"

#include <windows.h>

#include <oleauto.h>

#include <cstdint>

#include "msldbusr/get_users.h"

extern "C" __declspec(dllexport) std::int32_t WINAPI
    LDBUser_GetUsers(SAFEARRAY** users, const char* database, std::int32_t option) {
    return quillmor::msldbusr::get_users(users, database, option);
}

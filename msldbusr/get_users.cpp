#include "get_users.h"

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "lockfile/error_codes.h"
#include "lockfile/header_page.h"
#include "lockfile/lock_path.h"
#include "lockfile/lock_records.h"
#include "lockfile/user_query.h"
#include "win_handles.h"

namespace quillmor::msldbusr {

namespace lf = quillmor::lockfile;

namespace {

// Clients keep both files open for reading and writing, and the last of them
// deletes the lock file: a reader must share all three ways.
FileHandle open_shared(const std::string& path) {
    return FileHandle(CreateFileA(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Reads from the start of the file until its end or `limit` bytes, whichever
// comes first: the file may grow or shrink while we read, so its size is never
// taken beforehand.
std::optional<std::vector<std::uint8_t>> read_up_to(HANDLE file, std::size_t limit) {
    std::vector<std::uint8_t> bytes(limit);
    std::size_t got = 0;
    while (got < limit) {
        DWORD n = 0;
        if (!ReadFile(file, bytes.data() + got, static_cast<DWORD>(limit - got), &n, nullptr))
            return std::nullopt;
        if (n == 0)
            break;
        got += n;
    }
    bytes.resize(got);
    return bytes;
}

lf::Probe probe_user_lock(HANDLE lock_file, int slot, QueryStats* stats) {
    const std::uint64_t offset = lf::user_lock_offset(slot);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    if (stats)
        ++stats->lock_calls;
    if (LockFileEx(lock_file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        // We hold a byte that a connecting client may want this very moment.
        if (stats)
            ++stats->unlock_calls;
        return UnlockFileEx(lock_file, 0, 1, 0, &at) ? lf::Probe::Free : lf::Probe::Failed;
    }
    return GetLastError() == ERROR_LOCK_VIOLATION ? lf::Probe::Held : lf::Probe::Failed;
}

bool is_bstr_vector(SAFEARRAY* array) {
    VARTYPE vt = VT_EMPTY;
    return SafeArrayGetDim(array) == 1 && SUCCEEDED(SafeArrayGetVartype(array, &vt)) &&
           vt == VT_BSTR;
}

std::int32_t code_of_array_failure(HRESULT hr, std::int32_t otherwise) {
    if (hr == E_OUTOFMEMORY)
        return lf::kOutOfMemory;
    return otherwise;
}

// Sizes *users to exactly the names, lower bound 1, and fills it.
std::int32_t store_names(SAFEARRAY** users, const std::vector<std::string>& names) {
    const auto n = static_cast<ULONG>(names.size());
    SAFEARRAYBOUND bound{n, 1};
    SafeArray created;
    SAFEARRAY* array = *users;
    if (!array) {
        created = SafeArray(SafeArrayCreate(VT_BSTR, 1, &bound));
        if (!created)
            return lf::kCantCreateArray;
        array = created.get();
    } else {
        LONG lower = 0;
        LONG upper = -1;
        const bool same_shape =
            SUCCEEDED(SafeArrayGetLBound(array, 1, &lower)) &&
            SUCCEEDED(SafeArrayGetUBound(array, 1, &upper)) && lower == 1 &&
            static_cast<LONGLONG>(upper) - lower + 1 == static_cast<LONGLONG>(n);
        if (!same_shape) {
            const HRESULT hr = SafeArrayRedim(array, &bound);
            if (FAILED(hr))
                return code_of_array_failure(hr, lf::kCantRedimArray);
        }
    }

    for (LONG i = 1; i <= static_cast<LONG>(n); ++i) {
        const std::string& name = names[static_cast<std::size_t>(i - 1)];
        // A byte string: the name's ANSI bytes, then a zero.
        Bstr element(SysAllocStringByteLen(name.c_str(), static_cast<UINT>(name.size())));
        if (!element)
            return lf::kOutOfMemory;
        const HRESULT hr = SafeArrayPutElement(array, &i, element.get());
        if (hr == DISP_E_BADINDEX)
            return lf::kBadIndex;
        if (FAILED(hr))
            return code_of_array_failure(hr, lf::kUnknownError);
    }
    if (created)
        *users = created.release();
    return static_cast<std::int32_t>(n);
}

std::int32_t query(SAFEARRAY** users, const char* database, std::int32_t option_value,
                   QueryStats* stats) {
    if (!users)
        return lf::kBadArrayArgument;
    if (!database || !*database)
        return lf::kBadDatabaseArgument;
    const auto option = lf::option_from(option_value);
    if (!option)
        return lf::kBadOptionArgument;
    if (*option != lf::Option::CountOnly && *users && !is_bstr_vector(*users))
        return lf::kBadArrayArgument;
    const auto lock_path = lf::lock_file_path(database);
    if (!lock_path)
        return lf::kBadDatabaseArgument;

    std::optional<lf::HeaderPage> header;
    {
        FileHandle db = open_shared(database);
        if (!db)
            return lf::kCantOpenDatabase;
        const auto bytes = read_up_to(db.get(), lf::kLargestPage);
        if (!bytes)
            return lf::kCantReadDatabase;
        header = lf::parse_header_page(*bytes);
        if (!header)
            return lf::kCantReadDatabase;
    }

    lf::Answer answer;
    {
        FileHandle ldb = open_shared(*lock_path);
        if (!ldb) {
            const DWORD e = GetLastError();
            return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? lf::kLockFileAbsent
                                                                          : lf::kCantOpenLockFile;
        }
        // One byte more than 255 records tells a file that is too large.
        const auto bytes = read_up_to(ldb.get(), lf::kMaxLockFileSize + 1);
        if (!bytes)
            return lf::kCantOpenLockFile;
        const lf::LockFile lock_file = lf::parse_lock_file(*bytes);
        if (lock_file.fault != lf::LockFileFault::None)
            return lf::kLockFileCorrupt;

        answer = lf::answer_query(*option, lock_file, *header, [&](int slot) {
            return probe_user_lock(ldb.get(), slot, stats);
        });
    }
    if (answer.code <= 0 || *option == lf::Option::CountOnly)
        return answer.code;
    return store_names(users, answer.names);
}

} // namespace

std::int32_t get_users(SAFEARRAY** users, const char* database, std::int32_t option,
                       QueryStats* stats) {
    try {
        return query(users, database, option, stats);
    } catch (const std::bad_alloc&) {
        return lf::kAllocationError;
    } catch (...) {
        return lf::kUnknownError;
    }
}

} // namespace quillmor::msldbusr

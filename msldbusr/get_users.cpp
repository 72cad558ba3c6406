/*
 * Carries out one LDBUser_GetUsers query and turns every failure into a negative code. get_users
 * wraps query in catch clauses. query checks its arguments, reads the database through read_users
 * and builds the answer from the rows. Only under options 1, 2 and 4 with a positive count does it
 * pass the names to store_names, which shapes or creates the caller's array and fills it.
 */
#include "msldbusr/get_users.h"

#include <new>
#include <string>
#include <vector>

#include "msldbusr/api.h"
#include "msldbusr/lockfile/lock_path.h"
#include "msldbusr/lockfile/user_query.h"
#include "msldbusr/win_handles.h"

namespace quillmor::msldbusr {

namespace lf = quillmor::lockfile;

namespace {

// Accepts only a one-dimensional array whose element type reads back as VT_BSTR. A failed type
// query counts as a mismatch.
bool is_bstr_vector(SAFEARRAY* array) {
    VARTYPE vt = VT_EMPTY;
    return SafeArrayGetDim(array) == 1 && SUCCEEDED(SafeArrayGetVartype(array, &vt)) &&
           vt == VT_BSTR;
}

// Maps out-of-memory to kOutOfMemory whatever call failed; any other failure gets the caller's
// chosen code.
std::int32_t code_of_array_failure(HRESULT hr, std::int32_t otherwise) {
    if (hr == E_OUTOFMEMORY)
        return kOutOfMemory;
    return otherwise;
}

// Sizes *users to exactly the names, lower bound 1, and fills it.
std::int32_t store_names(SAFEARRAY** users, const std::vector<std::string>& names) {
    const auto n = static_cast<ULONG>(names.size());
    // The bound is n elements from index 1, so three names use indices 1 to 3.
    SAFEARRAYBOUND bound{n, 1};
    SafeArray created;
    SAFEARRAY* array = *users;
    if (!array) {
        created = SafeArray(SafeArrayCreate(VT_BSTR, 1, &bound));
        if (!created)
            return kCantCreateArray;
        array = created.get();
    } else {
        LONG lower = 0;
        LONG upper = -1;
        // Widening to LONGLONG keeps upper - lower + 1 from overflowing. Bounds 1..3 give 3, so
        // with n = 3 the array is not resized.
        const bool same_shape =
            SUCCEEDED(SafeArrayGetLBound(array, 1, &lower)) &&
            SUCCEEDED(SafeArrayGetUBound(array, 1, &upper)) && lower == 1 &&
            static_cast<LONGLONG>(upper) - lower + 1 == static_cast<LONGLONG>(n);
        if (!same_shape) {
            const HRESULT hr = SafeArrayRedim(array, &bound);
            if (FAILED(hr))
                return code_of_array_failure(hr, kCantRedimArray);
        }
    }

    // Stops at the first element that fails and returns its code. Elements already stored stay in
    // the array.
    for (LONG i = 1; i <= static_cast<LONG>(n); ++i) {
        const std::string& name = names[static_cast<std::size_t>(i - 1)];
        // A byte string: the name's ANSI bytes, then a zero.
        Bstr element(SysAllocStringByteLen(name.c_str(), static_cast<UINT>(name.size())));
        if (!element)
            return kOutOfMemory;
        const HRESULT hr = SafeArrayPutElement(array, &i, element.get());
        if (hr == DISP_E_BADINDEX)
            return kBadIndex;
        if (FAILED(hr))
            return code_of_array_failure(hr, kUnknownError);
    }
    // A new array reaches *users only after every name is stored, so on any earlier return *users
    // stays null.
    if (created)
        *users = created.release();
    return static_cast<std::int32_t>(n);
}

std::int32_t query(SAFEARRAY** users, const char* database, std::int32_t option_value,
                   QueryStats* stats) {
    // The checks run in this order, so a call with several bad arguments gets the first one's
    // code.
    if (!users)
        return kBadArrayArgument;
    if (!database || !*database)
        return kBadDatabaseArgument;
    const auto option = lf::option_from(option_value);
    if (!option)
        return kBadOptionArgument;
    // Under option 8 the array is never touched, so its type is not checked.
    if (*option != lf::Option::CountOnly && *users && !is_bstr_vector(*users))
        return kBadArrayArgument;
    if (!lf::lock_file_path(database))
        return kBadDatabaseArgument;

    lf::DatabaseReading reading = read_users(database, lf::probe_plan_for(*option), stats);
    if (reading.code < 0)
        return reading.code;
    const lf::Answer answer =
        lf::answer_from_survey(*option, lf::Survey{0, std::move(reading.rows)});
    // A count of 0, an error code or option 8 returns here with *users unchanged.
    if (answer.code <= 0 || *option == lf::Option::CountOnly)
        return answer.code;
    return store_names(users, answer.names);
}

} // namespace

std::int32_t get_users(SAFEARRAY** users, const char* database, std::int32_t option,
                       QueryStats* stats) {
    // No exception leaves the call: an allocation failure becomes kAllocationError and any other
    // exception kUnknownError.
    try {
        return query(users, database, option, stats);
    } catch (const std::bad_alloc&) {
        return kAllocationError;
    } catch (...) {
        return kUnknownError;
    }
}

} // namespace quillmor::msldbusr

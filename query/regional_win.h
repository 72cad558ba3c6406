// The user's regional settings and the local time, read from Windows for
// SnapshotText (query/snapshot.h). Windows only.
#pragma once

#include <windows.h>

#include "query/snapshot.h"

namespace quillmor::query {

// The date and time settings of `locale`; LOCALE_USER_DEFAULT gives the
// user's own, with their changes. A setting Windows cannot give keeps the
// default of RegionalSettings. Read again when Windows announces a change
// (WM_SETTINGCHANGE).
RegionalSettings ReadRegionalSettings(LCID locale = LOCALE_USER_DEFAULT);

// The local date and time now.
DateTime CurrentLocalDateTime();

} // namespace quillmor::query

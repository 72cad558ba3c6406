// The file existence test shared by the library binding, the query and the
// history file.
#pragma once

#include <string>

// True when a Windows file search for `path` finds an entry, the first entry
// found is not a directory, and its last-write time, in local time, can be
// held as an MS-DOS date and time (years 1980 to 2107). Wildcards in the path
// take part in the search, so "C:\data\*.mdb" exists when some .mdb file does.
bool FileExists(const std::string& path);

// The Linux half's own functions beside those that every half defines
// (modes/platform_half.h): its snapshots of open files as the tests of how
// Samba's view is matched ask for them.
#pragma once

#include <memory>

#include "ldbusers/model/open_handles.h"
#include "ldbusers/modes/platform_half.h"
#include "ldbusers/samba/samba_status.h"

namespace quillmor::ldbusers {

// The processes alone, Samba never asked; and with `samba` as Samba's
// view, whoever holds the files.
std::unique_ptr<const OpenFilesSnapshot> processes_only_snapshot();
std::unique_ptr<const OpenFilesSnapshot> snapshot_with_samba_view(SambaView samba);

} // namespace quillmor::ldbusers

// Linux: the pseudo file systems by statfs's f_type.
#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <array>

#include "ldbusers/posix/file_system_kind.h"

namespace quillmor::ldbusers {

bool is_pseudo_file_system(int folder) {
    struct statfs st {};
    if (fstatfs(folder, &st) != 0)
        return false;
    // Those that no file server keeps files on.
    constexpr std::array<unsigned long, 16> kPseudo = {
        PROC_SUPER_MAGIC,   SYSFS_MAGIC,       CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
        DEVPTS_SUPER_MAGIC, DEBUGFS_MAGIC,     TRACEFS_MAGIC,      SECURITYFS_MAGIC,
        BPF_FS_MAGIC,       PSTOREFS_MAGIC,    SELINUX_MAGIC,      NSFS_MAGIC,
        BINFMTFS_MAGIC,     EFIVARFS_MAGIC,    0x62656570 /* configfs */,
        0x65735543 /* fusectl */};
    const auto type = static_cast<unsigned long>(st.f_type);
    return std::find(kPseudo.begin(), kPseudo.end(), type) != kPseudo.end();
}

} // namespace quillmor::ldbusers

// Linux: the pseudo file systems by statfs's f_type.
#include "ldbusers/linux/file_system_kind_linux.h"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <iterator>

namespace quillmor::ldbusers {

bool is_pseudo_file_system(int folder) {
    struct statfs st {};
    if (fstatfs(folder, &st) != 0)
        return false;
    // Those that no file server keeps files on: the kernel's views of
    // itself, of processes, devices and namespaces, and the mount points
    // that autofs stands in for until something is mounted on them.
    constexpr unsigned long kPseudo[] = {
        PROC_SUPER_MAGIC,     SYSFS_MAGIC,        CGROUP_SUPER_MAGIC,
        CGROUP2_SUPER_MAGIC,  DEVPTS_SUPER_MAGIC, DEBUGFS_MAGIC,
        TRACEFS_MAGIC,        SECURITYFS_MAGIC,   BPF_FS_MAGIC,
        PSTOREFS_MAGIC,       SELINUX_MAGIC,      SMACK_MAGIC,
        NSFS_MAGIC,           BINFMTFS_MAGIC,     EFIVARFS_MAGIC,
        HUGETLBFS_MAGIC,      AUTOFS_SUPER_MAGIC, RDTGROUP_SUPER_MAGIC,
        0x19800202 /* mqueue */, 0x62656570 /* configfs */, 0x65735543 /* fusectl */,
        0x67596969 /* rpc_pipefs */, 0x6e667364 /* nfsd */};
    const auto type = static_cast<unsigned long>(st.f_type);
    return std::find(std::begin(kPseudo), std::end(kPseudo), type) != std::end(kPseudo);
}

} // namespace quillmor::ldbusers

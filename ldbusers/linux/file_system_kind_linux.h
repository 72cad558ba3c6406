// Whether a folder lies on one of the kernel's pseudo file systems (proc,
// sysfs, cgroup, devpts, debugfs, mqueue, ...), which a walk for databases
// never enters: by statfs's file system type.
#pragma once

namespace quillmor::ldbusers {

// `folder`: an open descriptor of the folder.
bool is_pseudo_file_system(int folder);

} // namespace quillmor::ldbusers

#pragma once
// Hard links and renames that never replace (internal), as the file system at the path allows
// them; the link control of `fs::sim` applies to the new name. Both return 0, or -1 with `errno`
// set, as the system calls do.
//
// Threads: any.

namespace plat::fs::detail {

// `link(2)`: gives the file `existing` the second name `new_name`, never replacing anything.
int make_hard_link(const char* existing, const char* new_name);
// `renameat2(2)` with `RENAME_NOREPLACE`; EINVAL where the file system cannot rename so.
int rename_no_replace(const char* from, const char* to);
// True for the errors of a file system that has no hard links (EPERM, EOPNOTSUPP, ENOTSUP).
bool links_unsupported(int error);

}  // namespace plat::fs::detail

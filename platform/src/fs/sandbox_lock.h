#pragma once
// The lock that makes a process a sandbox folder's owner (internal): an advisory `flock` on the
// folder's ".sandbox-lock", held while its descriptor stays open. A lock taken on a file that was
// meanwhile removed with its folder (an ended instance cleared away by another process) makes no
// owner: `still_named` tells the two apart.
//
// Threads: any.

namespace plat::fs::detail {

inline constexpr const char* sandbox_lock_name = ".sandbox-lock";

enum class Lock { taken, held_elsewhere, unavailable };

// Locks the open lock file `fd` without waiting.
Lock lock_without_waiting(int fd);
// True when `name`, relative to the directory open at `directory` (or AT_FDCWD), is still the
// file open at `fd`; a symbolic link there is not followed.
bool still_named(int fd, int directory, const char* name);

}  // namespace plat::fs::detail

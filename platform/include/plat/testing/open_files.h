#pragma once
// What the test process and others hold open, for tests that check a file is let go of: the
// descriptors of this process open on a file, and whether another process can lock it.
// Threads: any.

#include <string>
#include <vector>

#include <plat/fs/file_identity.h>

namespace plat::testing {

// The descriptors of this process open on the file `file` (as /proc/self/fd lists them), under
// whatever name, or none, it has by now: take the identity while the file has a name.
std::vector<int> descriptors_open_on(const fs::FileIdentity& file);
// True when a second process (flock(1) of util-linux) takes an exclusive lock on `path` without
// waiting: no process holds a lock on it. The file must exist (flock(1) would make it).
bool another_process_can_lock(const std::string& path);

}  // namespace plat::testing

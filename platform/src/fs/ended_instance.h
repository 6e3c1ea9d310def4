#pragma once
// Clearing away the sandbox folder of an ended process (internal). A process that found the root
// owned by another got a folder "<root>/instance-<n>" of its own; once that process has ended,
// the next claim of the root removes the folder when it holds nothing worth keeping: its lock
// file, the console file (`Sandbox::console_file_name`) and the sandbox's own folders (Documents,
// Library/Caches, tmp) while they are empty. Anything else there keeps the whole folder. The
// folder's lock is taken first, as the claim takes it, so a folder whose owner is alive is never
// touched and no process can claim it while it is being removed. No symbolic link is followed:
// a link or a plain file under the instance's name is left alone.
//
// Threads: any.

#include <string>

namespace plat::fs::detail {

void remove_if_ended(const std::string& folder);

}  // namespace plat::fs::detail

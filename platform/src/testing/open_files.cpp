/*
 * Test checks on file handles: which of this process's descriptors refer to a given file, and
 * whether a separate process can take an exclusive lock on a path.
 */
#include <plat/testing/open_files.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include <plat/testing/child_process.h>

namespace plat::testing {

std::vector<int> descriptors_open_on(const fs::FileIdentity& file) {
  std::vector<int> open_on;
  // Each entry is a descriptor number. stat follows it to the open file, and an equal device and
  // inode mark a match, whatever path opened the file.
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir("/proc/self/fd"), &::closedir);
  if (!listing) return open_on;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string name = entry->d_name;
    struct stat info {};
    if (name == "." || name == ".." || ::stat(("/proc/self/fd/" + name).c_str(), &info) != 0) {
      continue;
    }
    if (fs::FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)} ==
        file) {
      open_on.push_back(std::atoi(name.c_str()));
    }
  }
  return open_on;
}

bool another_process_can_lock(const std::string& path) {
  ChildProcess locker({"/usr/bin/flock", "--exclusive", "--nonblock", "--no-fork", path,
                       "/bin/true"});
  // Returns true only if flock got the exclusive lock at once and /bin/true then exited 0.
  return locker.wait().exit_status == 0;
}

}  // namespace plat::testing

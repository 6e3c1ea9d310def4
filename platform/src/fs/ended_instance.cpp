#include "fs/ended_instance.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <tuple>

#include <plat/fs/directories.h>

#include "fs/file_lock.h"
#include "fs/sandbox_claim.h"

namespace plat::fs::detail {
namespace {

// What an ended sandbox may hold and still be removed, in the order of removal: the folders
// innermost first (each only while empty), the lock last.
struct Leftover {
  const char* path;
  bool folder;
};
constexpr Leftover leftovers[] = {
    {"Documents", true}, {"Library/Caches", true}, {"Library", true}, {"tmp", true},
    {Sandbox::console_file_name, false}, {sandbox_lock_name, false},
};

// The folder `name` in `directory`, never through a symbolic link at `name`.
Descriptor open_folder(int directory, const char* name) {
  return Descriptor(::openat(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool holds_only_leftovers(int folder, const std::string& prefix);

// True when the entry `name` of `folder`, at `path` in the sandbox, is a leftover of its kind.
bool is_leftover(int folder, const char* name, const std::string& path) {
  const auto leftover = std::find_if(std::begin(leftovers), std::end(leftovers),
                                     [&](const Leftover& l) { return path == l.path; });
  struct stat info;
  if (leftover == std::end(leftovers) ||
      ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  if (!leftover->folder) return S_ISREG(info.st_mode);
  const Descriptor inner = open_folder(folder, name);
  return inner && holds_only_leftovers(inner.get(), path + "/");
}

// True when the folder open at `folder`, at `prefix` in the sandbox ("" for its top), holds
// nothing but leftovers; false when it cannot be read.
bool holds_only_leftovers(int folder, const std::string& prefix) {
  const int listed = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);  // the listing closes its own copy
  std::unique_ptr<DIR, int (*)(DIR*)> listing(listed >= 0 ? ::fdopendir(listed) : nullptr,
                                               &::closedir);
  if (!listing) {
    if (listed >= 0) ::close(listed);
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (entry == nullptr) return errno == 0;
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!is_leftover(folder, name.c_str(), prefix + name)) return false;
  }
}

}  // namespace

void remove_if_ended(const std::string& folder) {
  const Descriptor contents = open_folder(AT_FDCWD, folder.c_str());
  if (!contents) return;
  const Descriptor lock(::openat(contents.get(), sandbox_lock_name,
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!lock || lock_without_waiting(lock.get()) != Lock::taken ||
      !still_named(lock.get(), contents.get(), sandbox_lock_name) ||
      !holds_only_leftovers(contents.get(), "")) {
    return;
  }
  // Held until the folder is gone: a process claiming it meanwhile passes it over, or makes it
  // anew once its lock file is removed.
  for (const Leftover& leftover : leftovers) {
    std::ignore = ::unlinkat(contents.get(), leftover.path, leftover.folder ? AT_REMOVEDIR : 0);
  }
  std::ignore = ::rmdir(folder.c_str());
}

}  // namespace plat::fs::detail

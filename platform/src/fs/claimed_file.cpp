#include <plat/fs/claimed_file.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include <plat/base/uuid.h>
#include <plat/fs/sim.h>

#include "fs/file_lock.h"
#include "fs/hard_links.h"
#include "fs/posix_io.h"

namespace plat::fs {
namespace {

using detail::Descriptor;
using detail::Lock;

base::Error busy(const std::string& path) {
  return base::Error(base::platform_domain, base::code::busy,
                     path + " is held by another writer");
}

base::Status unlink_name(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return posix::errno_error(errno, "remove", path);
  }
  return {};
}

// Removes what a claim cut short left at `path`: a file nobody holds locked, or a link.
base::Status remove_abandoned(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return errno == ENOENT ? base::Status() : posix::errno_error(errno, "look up", path);
  }
  if (S_ISLNK(info.st_mode)) return unlink_name(path);
  if (!S_ISREG(info.st_mode)) {
    return base::Error(base::platform_domain, base::code::unsupported,
                       path + " is neither a file nor a link");
  }
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file) return errno == ENOENT ? base::Status() : posix::errno_error(errno, "open", path);
  // Once locked here, the file is no claim's: none can take it back while the lock is held. A
  // name that no longer holds it was claimed anew meanwhile.
  if (detail::lock_without_waiting(file.get()) != Lock::taken ||
      !detail::still_named(file.get(), AT_FDCWD, path.c_str())) {
    return busy(path);
  }
  return unlink_name(path);
}

// Makes a new file at `path` itself and locks it at once, where the file system has no links.
// Until locked it looks abandoned to another claim of the name, which may remove it and make its
// own: a name that no longer holds the file then is that claim's.
base::Result<int> make_locked_in_place(const std::string& path) {
  Descriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!file) return errno == EEXIST ? busy(path) : posix::errno_error(errno, "create", path);
  if (::flock(file.get(), LOCK_EX) != 0) {
    const int failure = errno;
    if (detail::still_named(file.get(), AT_FDCWD, path.c_str())) ::unlink(path.c_str());
    return posix::errno_error(failure, "lock", path);
  }
  if (!detail::still_named(file.get(), AT_FDCWD, path.c_str())) return busy(path);
  return file.release();
}

// Makes a new file at `path` that is locked before the name appears: it is made and locked under
// a name of its own beside `path`, then linked as `path`, which fails when anything is there.
base::Result<int> make_locked(const std::string& path) {
  const std::string own_name =
      posix::parent_directory(path) + "/." + base::Uuid::random().to_string() + ".claim";
  Descriptor file(
      ::open(own_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!file) return posix::errno_error(errno, "create", path);
  int failure = 0;
  if (::flock(file.get(), LOCK_EX) != 0 ||
      detail::make_hard_link(own_name.c_str(), path.c_str()) != 0) {
    failure = errno;
  }
  ::unlink(own_name.c_str());
  if (failure == EEXIST) return busy(path);
  if (detail::links_unsupported(failure)) {
    // The file of our own goes first: a FUSE volume would keep it, hidden, while it is open.
    ::close(file.release());
    return make_locked_in_place(path);
  }
  if (failure != 0) return posix::errno_error(failure, "create", path);
  return file.release();
}

// Gives `from` the name `to` unless something holds it. Where the file system cannot rename that
// way, a second name made by `link`, which never replaces, and the first name removed; where it
// has no links either, a rename once `to` was found free.
bool rename_without_replacing(const char* from, const char* to) {
  if (detail::rename_no_replace(from, to) == 0) return true;
  if (errno != EINVAL) return false;
  if (detail::make_hard_link(from, to) == 0) {
    ::unlink(from);
    return true;
  }
  if (!detail::links_unsupported(errno)) return false;
  struct stat info {};
  if (::lstat(to, &info) == 0) {
    errno = EEXIST;
    return false;
  }
  return errno == ENOENT && ::rename(from, to) == 0;
}

void remove_claims_at_exit();

// The claims alive in this process and who made each, for the exit handler. Never destroyed: the
// handler uses it while statics go away.
struct Claims {
  std::mutex mutex;
  std::map<ClaimedFile*, pid_t> claimers;
  // The process that made the latest claim. A forked child that made none leaves the registry
  // alone at its exit, its mutex included, which the fork may have copied locked.
  std::atomic<pid_t> last_claimer{0};
};

Claims& claims() {
  static Claims* const instance = [] {
    auto* made = new Claims;
    std::atexit(&remove_claims_at_exit);
    return made;
  }();
  return *instance;
}

void remove_claims_at_exit() {
  Claims& registry = claims();
  const pid_t self = ::getpid();
  if (registry.last_claimer.load() != self) return;
  std::lock_guard lock(registry.mutex);
  for (const auto& [claim, claimer] : registry.claimers) {
    if (claimer == self) claim->remove();
  }
}

}  // namespace

base::Result<std::shared_ptr<ClaimedFile>> ClaimedFile::claim(const std::string& path) {
  if (sim::open_fails(path, sim::Access::write)) {
    return sim::refused_open_error(path, sim::Access::write);
  }
  if (auto cleared = remove_abandoned(path); !cleared) return cleared.error();
  const auto fd = make_locked(path);
  if (!fd) return fd.error();
  return std::shared_ptr<ClaimedFile>(new ClaimedFile(*fd, path));
}

ClaimedFile::ClaimedFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
  Claims& registry = claims();
  std::lock_guard lock(registry.mutex);
  registry.claimers.emplace(this, ::getpid());
  registry.last_claimer = ::getpid();
}

ClaimedFile::~ClaimedFile() {
  {
    Claims& registry = claims();
    std::lock_guard lock(registry.mutex);
    registry.claimers.erase(this);
  }
  if (fd_ >= 0) ::close(fd_);
}

base::Error ClaimedFile::settled_error() const {
  return base::Error(base::platform_domain, base::code::invalid_state,
                     path_ + " is already settled");
}

void ClaimedFile::settle_locked() { ::close(std::exchange(fd_, -1)); }

base::Result<FileHandle> ClaimedFile::open_write() const {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return settled_error();
  const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return posix::errno_error(errno, "open", path_);
  return FileHandle(fd, path_);
}

base::Status ClaimedFile::move_to(const std::string& destination, AtDestination at_destination) {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return settled_error();
  if (!detail::still_named(fd_, AT_FDCWD, path_.c_str())) {
    return base::Error(base::platform_domain, base::code::invalid_state,
                       path_ + " no longer holds the file written");
  }
  const bool moved = at_destination == AtDestination::replace
                         ? ::rename(path_.c_str(), destination.c_str()) == 0
                         : rename_without_replacing(path_.c_str(), destination.c_str());
  if (!moved) {
    if (errno == EEXIST) {
      return base::Error(base::platform_domain, base::code::already_exists,
                         destination + " exists");
    }
    return posix::errno_error(errno, "rename", path_);
  }
  settle_locked();
  return {};
}

void ClaimedFile::remove() {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return;
  if (detail::still_named(fd_, AT_FDCWD, path_.c_str())) ::unlink(path_.c_str());
  settle_locked();
}

}  // namespace plat::fs

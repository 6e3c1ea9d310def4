#include "fs/sandbox_claim.h"

#include <fcntl.h>
#include <unistd.h>

#include <tuple>

#include <plat/fs/files.h>

#include "fs/ended_instance.h"
#include "fs/file_lock.h"

namespace plat::fs::detail {
namespace {

constexpr int max_instances = 100;

std::string sandbox_path(const std::string& root, int instance) {
  return instance == 1 ? root : root + "/instance-" + std::to_string(instance);
}

// Takes the lock of the sandbox at `root`, creating the root and its lock file; `fd` is the
// lock's descriptor when taken. Opened without following a link and without waiting on a FIFO.
// Another process may remove the lock file, with its ended instance's folder, while this one
// locks it: then both are made anew. A lock that after three tries still guards no file under the
// lock's name makes no owner: the sandbox counts as held elsewhere, so that no two processes can
// ever own one.
Lock take_lock(const std::string& root, int& fd) {
  constexpr int tries = 3;
  const std::string path = root + "/" + sandbox_lock_name;
  for (int attempt = 1;; ++attempt) {
    std::ignore = create_directories(root);
    fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return Lock::unavailable;
    const Lock lock = lock_without_waiting(fd);
    if (lock == Lock::taken && still_named(fd, AT_FDCWD, path.c_str())) return lock;
    ::close(fd);
    fd = -1;
    if (lock != Lock::taken) return lock;
    if (attempt == tries) return Lock::held_elsewhere;
  }
}

}  // namespace

SandboxClaim::~SandboxClaim() { release(); }

const std::string& SandboxClaim::owned(const std::string& requested) {
  if (claimed_ && requested == requested_) return owned_;
  release();
  requested_ = requested;
  owned_ = requested;
  claimed_ = true;
  for (int instance = 1; instance <= max_instances; ++instance) {
    const std::string candidate = sandbox_path(requested, instance);
    const Lock lock = take_lock(candidate, lock_fd_);
    if (lock == Lock::taken) {
      owned_ = candidate;
      break;
    }
    // A root that cannot be locked is used as it is; an instance that cannot be is passed over,
    // as the root is then another process's.
    if (lock == Lock::unavailable && instance == 1) break;
  }
  // The instance this process owns is passed over there, as its lock is held.
  for (int instance = 2; instance <= max_instances; ++instance) {
    remove_if_ended(sandbox_path(requested, instance));
  }
  return owned_;
}

void SandboxClaim::release() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
  claimed_ = false;
}

}  // namespace plat::fs::detail

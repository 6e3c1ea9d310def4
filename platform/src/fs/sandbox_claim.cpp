#include "fs/sandbox_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <tuple>

#include <plat/fs/files.h>

namespace plat::fs::detail {
namespace {

constexpr int max_instances = 100;
constexpr const char* lock_name = "/.sandbox-lock";

enum class Lock { taken, held_elsewhere, unavailable };

// Takes the lock of the sandbox at `root`, creating the root and its lock file; `fd` is the
// lock's descriptor when taken. Opened without following a link and without waiting on a FIFO.
Lock take_lock(const std::string& root, int& fd) {
  std::ignore = create_directories(root);
  const std::string path = root + lock_name;
  fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return Lock::unavailable;
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return Lock::taken;
  const bool elsewhere = errno == EWOULDBLOCK;
  ::close(fd);
  fd = -1;
  return elsewhere ? Lock::held_elsewhere : Lock::unavailable;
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
    const std::string candidate =
        instance == 1 ? requested : requested + "/instance-" + std::to_string(instance);
    const Lock lock = take_lock(candidate, lock_fd_);
    if (lock == Lock::taken) {
      owned_ = candidate;
      break;
    }
    // A root that cannot be locked is used as it is; an instance that cannot be is passed over,
    // as the root is then another process's.
    if (lock == Lock::unavailable && instance == 1) break;
  }
  return owned_;
}

void SandboxClaim::release() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
  claimed_ = false;
}

}  // namespace plat::fs::detail

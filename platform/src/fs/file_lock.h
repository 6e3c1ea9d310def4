#pragma once
// Advisory file locks (internal): an exclusive `flock` on an open file, held while its open file
// description lives, released as well when the process dies. A lock taken on a file that was
// meanwhile removed or replaced under its name guards nothing: `still_named` tells the two apart.
//
// Threads: any.

#include <unistd.h>

#include <utility>

namespace plat::fs::detail {

enum class Lock { taken, held_elsewhere, unavailable };

// Locks the open file `fd` without waiting.
Lock lock_without_waiting(int fd);
// True when `name`, relative to the directory open at `directory` (or AT_FDCWD), is still the
// file open at `fd`; a symbolic link there is not followed.
bool still_named(int fd, int directory, const char* name);

// A descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  // Gives up the descriptor, which the caller closes.
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace plat::fs::detail

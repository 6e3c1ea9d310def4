/*
 * Takes an exclusive flock without blocking, retrying when a signal interrupts it, and checks that
 * a name still refers to an open file by comparing device and inode.
 */
#include "fs/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace plat::fs::detail {

Lock lock_without_waiting(int fd) {
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return Lock::taken;
  // EWOULDBLOCK means another open file description holds the lock; any other error counts as
  // unavailable.
  return errno == EWOULDBLOCK ? Lock::held_elsewhere : Lock::unavailable;
}

bool still_named(int fd, int directory, const char* name) {
  struct stat open_file, named_file;
  return ::fstat(fd, &open_file) == 0 &&
         ::fstatat(directory, name, &named_file, AT_SYMLINK_NOFOLLOW) == 0 &&
         open_file.st_dev == named_file.st_dev && open_file.st_ino == named_file.st_ino;
}

}  // namespace plat::fs::detail

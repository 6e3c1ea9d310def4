// A second process for the sandbox tests: uses the sandbox at argv[1] as a host would, writes
// "video_raw.mp4" in its Documents, prints its Documents path, and keeps the sandbox until its
// standard input closes.
//
// With argv[2] "replace-root-lock", the root's lock file is replaced by a new one each time this
// process is about to lock it: as when other processes clear the folder away and make it anew
// between this one's opening of the lock file and its locking.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <plat/base/data.h>
#include <plat/fs/directories.h>
#include <plat/fs/files.h>

namespace {

std::string replaced_lock;

bool names_the_replaced_lock(int fd) {
  struct stat open_file, named_file;
  return !replaced_lock.empty() && ::fstat(fd, &open_file) == 0 &&
         ::lstat(replaced_lock.c_str(), &named_file) == 0 &&
         open_file.st_dev == named_file.st_dev && open_file.st_ino == named_file.st_ino;
}

void replace_the_lock() {
  const std::string fresh = replaced_lock + ".fresh";
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  ::rename(fresh.c_str(), replaced_lock.c_str());
}

}  // namespace

// Every lock of this program goes through here.
extern "C" int flock(int fd, int operation) {
  if (names_the_replaced_lock(fd)) replace_the_lock();
  return static_cast<int>(::syscall(SYS_flock, fd, operation));
}

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return 2;
  if (argc == 3) {
    if (std::string(argv[2]) != "replace-root-lock") return 2;
    replaced_lock = std::string(argv[1]) + "/.sandbox-lock";
  }
  plat::fs::Sandbox::set_root(argv[1]);
  const std::string documents = plat::fs::directory_url(plat::fs::Directory::documents).path();
  const std::string mine = "the holder's clip";
  if (!plat::fs::write_file_atomically(documents + "/video_raw.mp4",
                                       plat::base::Data(mine.data(), mine.size()))) {
    return 1;
  }
  std::printf("%s\n", documents.c_str());
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}

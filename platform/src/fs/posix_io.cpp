/*
 * Thin POSIX wrappers that turn errno into base::Error values naming the path and action, loop
 * over short or interrupted reads and writes, and open only regular files within a size limit.
 */
#include "fs/posix_io.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include <sys/stat.h>

namespace plat::fs::posix {

base::Error errno_error(int err, std::string_view action, const std::string& path) {
  // ENOSPC and EDQUOT both map to no_space_left; any errno other than the four listed becomes
  // io_failure.
  const int code = (err == ENOSPC || err == EDQUOT) ? base::code::no_space_left
                   : err == ENOENT                  ? base::code::not_found
                   : err == EEXIST                  ? base::code::already_exists
                                                    : base::code::io_failure;
  return base::Error(base::platform_domain, code,
                     "could not " + std::string(action) + " " + path + ": " +
                         std::error_code(err, std::generic_category()).message());
}

base::Status write_all(int fd, const uint8_t* bytes, size_t size, const std::string& path) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      // An interrupted call wrote nothing, so the same bytes are retried.
      if (errno == EINTR) continue;
      return errno_error(errno, "write", path);
    }
    // A short write advances past the bytes taken and loops for the rest.
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

base::Result<size_t> read_up_to(int fd, uint8_t* bytes, size_t size, const std::string& path) {
  size_t total = 0;
  while (total < size) {
    const ssize_t n = ::read(fd, bytes + total, size - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_error(errno, "read", path);
    }
    // Zero means end of file, so the total can be below size.
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  return total;
}

base::Result<int> open_regular(const std::string& path, size_t max_bytes) {
  // O_NONBLOCK keeps the open from waiting for a FIFO's writer; O_NOFOLLOW makes a symbolic link
  // at path fail with ELOOP.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ELOOP) {
    return base::Error(base::platform_domain, base::code::unsupported,
                       path + " is a symbolic link, not a regular file");
  }
  if (fd < 0) return errno_error(errno, "open", path);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // errno is saved before close can overwrite it.
    const int err = errno;
    ::close(fd);
    return errno_error(err, "read the status of", path);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return base::Error(base::platform_domain, base::code::unsupported,
                       path + " is not a regular file");
  }
  if (static_cast<uint64_t>(info.st_size) > max_bytes) {
    ::close(fd);
    return base::Error(base::platform_domain, base::code::invalid_argument,
                       path + " is larger than " + std::to_string(max_bytes) + " bytes");
  }
  return fd;
}

std::string parent_directory(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // A slash only at the front, as in "/a", keeps the root "/"; for "a/b" the result is "a".
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace plat::fs::posix

/*
 * File-system helpers over POSIX: existence checks, removal, creation, whole-file reads, an atomic
 * write through a temporary file and rename, directory listing and free space. Each helper first
 * checks the sim state for simulated failures or values, then calls the system and turns errno
 * into an error that names the path.
 */
#include <plat/fs/files.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <plat/fs/sim.h>

#include "fs/posix_io.h"
#include "fs/sim_state.h"
#include "fs/write_limit.h"

namespace plat::fs {

namespace {

// Makes a rename in the directory survive a crash; best effort.
void sync_directory(const std::string& directory) {
  // Opened only so it can be fsynced; a failure to open is ignored.
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

// Follows symbolic links, so a dangling link counts as absent. name_exists uses lstat and sees the
// link itself.
bool exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

bool name_exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

bool is_directory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Only unlinks. When unlink reports EISDIR, the path is a directory and is reported as
// unsupported.
base::Status remove(const std::string& path) {
  if (sim::state::remove_fails(path)) return posix::errno_error(EPERM, "remove", path);
  if (::unlink(path.c_str()) == 0) return {};
  if (errno == EISDIR) {
    return base::Error(base::platform_domain, base::code::unsupported, path + " is a directory");
  }
  return posix::errno_error(errno, "remove", path);
}

base::Status create_file(const std::string& path) {
  if (sim::open_fails(path, sim::Access::write)) {
    return sim::refused_open_error(path, sim::Access::write);
  }
  // A symbolic link there is replaced, not written through.
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags, 0644);
  // With O_NOFOLLOW, ELOOP means the last component is a symbolic link. The link is unlinked and
  // the open is retried once.
  if (fd < 0 && errno == ELOOP) {
    if (::unlink(path.c_str()) != 0) return posix::errno_error(errno, "replace the link", path);
    fd = ::open(path.c_str(), flags, 0644);
  }
  if (fd < 0) return posix::errno_error(errno, "create", path);
  ::close(fd);
  return {};
}

base::Status create_directories(const std::string& path) {
  std::error_code error;
  // A directory that already exists is not an error.
  std::filesystem::create_directories(path, error);
  if (error) return posix::errno_error(error.value(), "create directory", path);
  return {};
}

namespace {

// Reads from `fd` to its end, or until more than `max_bytes` came; closes `fd`.
base::Result<base::Data> read_to_end(int fd, const std::string& path, size_t max_bytes) {
  std::vector<uint8_t> bytes;
  // The 64 KiB chunk is on the stack, and the loop's read size.
  uint8_t chunk[1 << 16];
  for (;;) {
    const auto n = posix::read_up_to(fd, chunk, sizeof chunk, path);
    if (!n) {
      ::close(fd);
      return n.error();
    }
    bytes.insert(bytes.end(), chunk, chunk + *n);
    // Checked after each chunk, so an oversized file is rejected having read at most one chunk
    // past the limit. For example, with max_bytes 100 and a 150-byte file, the first chunk gives
    // 150 > 100 and an error.
    if (bytes.size() > max_bytes) {
      ::close(fd);
      return base::Error(base::platform_domain, base::code::invalid_argument,
                         path + " is larger than " + std::to_string(max_bytes) + " bytes");
    }
    // A read shorter than the chunk is taken as the end of the file.
    if (*n < sizeof chunk) break;
  }
  ::close(fd);
  return base::Data(std::move(bytes));
}

}  // namespace

base::Result<base::Data> read_file(const std::string& path) {
  if (sim::open_fails(path, sim::Access::read)) {
    return sim::refused_open_error(path, sim::Access::read);
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return posix::errno_error(errno, "open", path);
  // The limit is the largest size_t, so in practice there is no cap.
  return read_to_end(fd, path, std::numeric_limits<size_t>::max());
}

base::Result<base::Data> read_regular_file(const std::string& path, size_t max_bytes) {
  if (sim::open_fails(path, sim::Access::read)) {
    return sim::refused_open_error(path, sim::Access::read);
  }
  const auto fd = posix::open_regular(path, max_bytes);
  if (!fd) return fd.error();
  // The limit is applied both when opening and again while reading.
  return read_to_end(*fd, path, max_bytes);
}

base::Status write_file_atomically(const std::string& path, const base::Data& data) {
  if (sim::open_fails(path, sim::Access::write)) {
    return sim::refused_open_error(path, sim::Access::write);
  }
  const auto slash = path.find_last_of('/');
  // The temporary file sits in the same directory, so the rename stays on one file system. For
  // example, "/a/b.txt" gives "/a/.b.txt.XXXXXX", and mkstemp fills in the Xs.
  std::string temporary = posix::parent_directory(path) + "/." +
                          path.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return posix::errno_error(errno, "write", path);

  // Used only while the descriptor is still open: it closes the descriptor and removes the
  // temporary file.
  auto fail = [&](base::Error error) -> base::Status {
    ::close(fd);
    ::unlink(temporary.c_str());
    return error;
  };
  if (auto written = WriteLimit(path).write(fd, data.data(), data.size(), path); !written) {
    return fail(written.error());
  }
  // The simulated state can skip the fsync calls.
  const bool flush = !sim::state::disk_flushes_skipped();
  // mkstemp creates the file with mode 0600; fchmod widens it to 0644 before the file takes the
  // final name.
  if (::fchmod(fd, 0644) != 0 || (flush && ::fsync(fd) != 0)) {
    return fail(posix::errno_error(errno, "write", path));
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temporary.c_str());
    return posix::errno_error(err, "write", path);
  }
  // rename replaces the target in one step, so readers see either the whole old file or the whole
  // new one.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temporary.c_str());
    return posix::errno_error(err, "replace", path);
  }
  // Syncing the directory makes the rename itself durable.
  if (flush) sync_directory(posix::parent_directory(path));
  return {};
}

base::Result<std::vector<std::string>> directory_names(const std::string& path) {
  std::error_code error;
  std::vector<std::string> names;
  // The loop stops at the first error, and the names gathered so far are discarded; "." and ".."
  // are never listed.
  for (std::filesystem::directory_iterator it(path, error), end; !error && it != end;
       it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  if (error) return posix::errno_error(error.value(), "list", path);
  return names;
}

base::Result<uint64_t> free_bytes(const std::string& path) {
  if (sim::state::free_space_query_fails()) {
    return posix::errno_error(EIO, "read the free space of", path);
  }
  // A simulated free-byte count overrides the real query.
  if (auto bytes = sim::state::free_bytes()) return *bytes;
  struct statvfs info;
  if (::statvfs(path.c_str(), &info) != 0) {
    return posix::errno_error(errno, "read the free space of", path);
  }
  // f_bavail counts the blocks available to unprivileged users; multiplying by the fragment size
  // gives bytes.
  return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
}

}  // namespace plat::fs

/*
 * FileHandle owns a POSIX descriptor together with its path. The factories first check for
 * simulated open failures, then open with close-on-exec and hand the descriptor to the handle.
 * Writes go through a WriteLimit made for the path. Once closed or moved from, the descriptor is
 * -1: read, write, seek and size then fail with EBADF, and close does nothing.
 */
#include <plat/fs/file_handle.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include <plat/fs/sim.h>

#include "fs/posix_io.h"
#include "fs/write_limit.h"

namespace plat::fs {

namespace {

// The final return covers only values outside the enum.
int whence_of(SeekOrigin origin) {
  switch (origin) {
    case SeekOrigin::start: return SEEK_SET;
    case SeekOrigin::current: return SEEK_CUR;
    case SeekOrigin::end: return SEEK_END;
  }
  return SEEK_SET;
}

}  // namespace

base::Result<FileHandle> FileHandle::open_read(const std::string& path) {
  if (sim::open_fails(path, sim::Access::read)) {
    return sim::refused_open_error(path, sim::Access::read);
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return posix::errno_error(errno, "open", path);
  return FileHandle(fd, path);
}

// The regular-file check and the size limit are left to posix::open_regular.
base::Result<FileHandle> FileHandle::open_read_regular(const std::string& path,
                                                      size_t max_bytes) {
  if (sim::open_fails(path, sim::Access::read)) {
    return sim::refused_open_error(path, sim::Access::read);
  }
  const auto fd = posix::open_regular(path, max_bytes);
  if (!fd) return fd.error();
  return FileHandle(*fd, path);
}

base::Result<FileHandle> FileHandle::open_write(const std::string& path) {
  if (sim::open_fails(path, sim::Access::write)) {
    return sim::refused_open_error(path, sim::Access::write);
  }
  // Opens only a file that already exists, without truncating it, and refuses a symbolic link as
  // the last component.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return posix::errno_error(errno, "open", path);
  return FileHandle(fd, path);
}

base::Result<FileHandle> FileHandle::create_new(const std::string& path) {
  if (sim::open_fails(path, sim::Access::write)) {
    return sim::refused_open_error(path, sim::Access::write);
  }
  // O_EXCL makes this fail when anything exists at the path, a symbolic link included.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return posix::errno_error(errno, "create", path);
  return FileHandle(fd, path);
}

FileHandle::FileHandle(int fd, std::string path)
    : fd_(fd), path_(std::move(path)), write_limit_(std::make_unique<WriteLimit>(path_)) {}

// The moved-from handle keeps fd -1, so its destructor closes nothing, and its write method stops
// at the fd check before reaching the moved-out write_limit_.
FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      write_limit_(std::move(other.write_limit_)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    // Closes this handle's own descriptor before taking the other's; a close error is dropped.
    std::ignore = close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    write_limit_ = std::move(other.write_limit_);
  }
  return *this;
}

FileHandle::~FileHandle() { std::ignore = close(); }

base::Result<base::Data> FileHandle::read(size_t max_bytes) {
  if (fd_ < 0) return posix::errno_error(EBADF, "read", path_);
  // Allocates max_bytes up front and trims to the count actually read. At end of file, or with
  // max_bytes 0, the result is empty data.
  std::vector<uint8_t> bytes(max_bytes);
  const auto n = posix::read_up_to(fd_, bytes.data(), bytes.size(), path_);
  if (!n) return n.error();
  bytes.resize(*n);
  return base::Data(std::move(bytes));
}

base::Status FileHandle::write(const base::Data& data) { return write(data.data(), data.size()); }

base::Status FileHandle::write(const uint8_t* bytes, size_t size) {
  if (fd_ < 0) return posix::errno_error(EBADF, "write", path_);
  return write_limit_->write(fd_, bytes, size, path_);
}

base::Result<uint64_t> FileHandle::seek(int64_t offset, SeekOrigin origin) {
  if (fd_ < 0) return posix::errno_error(EBADF, "seek in", path_);
  // The returned position counts from the start of the file.
  const off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence_of(origin));
  if (at < 0) return posix::errno_error(errno, "seek in", path_);
  return static_cast<uint64_t>(at);
}

base::Result<uint64_t> FileHandle::size() const {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
    // Reports EBADF when the handle is closed, otherwise fstat's errno.
    return posix::errno_error(fd_ < 0 ? EBADF : errno, "read the size of", path_);
  }
  return static_cast<uint64_t>(info.st_size);
}

base::Status FileHandle::close() {
  if (fd_ < 0) return {};
  // fd_ is cleared before ::close runs, so a failed close is never tried again on the same
  // descriptor.
  if (::close(std::exchange(fd_, -1)) != 0) return posix::errno_error(errno, "close", path_);
  return {};
}

}  // namespace plat::fs

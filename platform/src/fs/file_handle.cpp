#include <plat/fs/file_handle.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <plat/fs/sim.h>

#include "fs/posix_io.h"

namespace plat::fs {

base::Result<FileHandle> FileHandle::open_read(const std::string& path) {
  if (sim::open_fails(path, sim::Access::read)) {
    return sim::refused_open_error(path, sim::Access::read);
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return posix::errno_error(errno, "open", path);
  return FileHandle(fd, path, std::nullopt);
}

base::Result<FileHandle> FileHandle::open_write(const std::string& path) {
  if (sim::open_fails(path, sim::Access::write)) {
    return sim::refused_open_error(path, sim::Access::write);
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return posix::errno_error(errno, "open", path);
  return FileHandle(fd, path, sim::write_limit(path));
}

FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      write_limit_(other.write_limit_),
      written_(other.written_),
      error_(std::move(other.error_)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    write_limit_ = other.write_limit_;
    written_ = other.written_;
    error_ = std::move(other.error_);
  }
  return *this;
}

FileHandle::~FileHandle() { close(); }

base::Data FileHandle::read(size_t max_bytes) {
  if (fd_ < 0) {
    error_ = posix::errno_error(EBADF, "read", path_);
    return {};
  }
  std::vector<uint8_t> bytes(max_bytes);
  const long n = posix::read_up_to(fd_, bytes.data(), bytes.size());
  if (n < 0) {
    error_ = posix::errno_error(errno, "read", path_);
    return {};
  }
  bytes.resize(static_cast<size_t>(n));
  return base::Data(std::move(bytes));
}

bool FileHandle::write(const base::Data& data) {
  if (fd_ < 0) {
    error_ = posix::errno_error(EBADF, "write", path_);
    return false;
  }
  size_t size = data.size();
  if (write_limit_) size = std::min<uint64_t>(size, *write_limit_ - std::min(*write_limit_, written_));
  if (int err = posix::write_all(fd_, data.data(), size)) {
    error_ = posix::errno_error(err, "write", path_);
    return false;
  }
  written_ += size;
  if (size < data.size()) {
    error_ = sim::disk_full_error(path_);
    return false;
  }
  return true;
}

void FileHandle::close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace plat::fs

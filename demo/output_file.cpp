#include "output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace molk_demo {

namespace {

namespace stdfs = std::filesystem;

plat::base::Error file_error(const std::string& what, const std::error_code& error) {
  const int code = error == std::errc::no_space_on_device ? plat::base::code::no_space_left
                                                          : plat::base::code::io_failure;
  return plat::base::Error("molk_demo", code, what + ": " + error.message());
}

plat::base::Error errno_error(const std::string& what) {
  return file_error(what, std::error_code(errno, std::generic_category()));
}

std::string partial_name(const std::string& path) { return path + ".partial"; }

// Writes all bytes to a new file at `path` and flushes it to the disk; errors name the file as
// `name`, the name the user will look for.
plat::base::Status write_whole(const std::string& path, const std::string& name,
                               const plat::base::Data& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno_error("cannot create " + name);
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      auto error = errno_error("cannot write " + name);
      ::close(fd);
      return error;
    }
    written += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    auto error = errno_error("cannot write " + name);
    ::close(fd);
    return error;
  }
  if (::close(fd) != 0) return errno_error("cannot write " + name);
  return {};
}

plat::base::Status rename_into_place(const std::string& partial, const std::string& path) {
  std::error_code error;
  stdfs::rename(partial, path, error);
  if (!error) return {};
  stdfs::remove(partial, error);
  return file_error("cannot write " + path, error);
}

}  // namespace

plat::base::Status make_directory(const std::string& directory) {
  std::error_code error;
  stdfs::create_directories(directory, error);
  if (error) return file_error("cannot create the directory " + directory, error);
  return {};
}

plat::base::Status write_file(const std::string& path, const plat::base::Data& bytes) {
  const std::string partial = partial_name(path);
  if (auto written = write_whole(partial, path, bytes); !written) {
    std::error_code ignored;
    stdfs::remove(partial, ignored);
    return written;
  }
  return rename_into_place(partial, path);
}

plat::base::Status move_file(const std::string& from, const std::string& path) {
  std::error_code error;
  stdfs::rename(from, path, error);
  if (!error) return {};
  if (error != std::errc::cross_device_link) return file_error("cannot move " + from, error);
  const std::string partial = partial_name(path);
  stdfs::copy_file(from, partial, stdfs::copy_options::overwrite_existing, error);
  if (error) {
    std::error_code ignored;
    stdfs::remove(partial, ignored);
    return file_error("cannot write " + path, error);
  }
  if (auto placed = rename_into_place(partial, path); !placed) return placed;
  stdfs::remove(from, error);
  return {};
}

}  // namespace molk_demo

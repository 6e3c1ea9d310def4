#include "output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>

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

// Of this process only: another run may be writing a result of the same name.
std::string partial_name(const std::string& path) {
  return path + "." + std::to_string(::getpid()) + ".partial";
}

// "<stem>-<n><extension>" for n > 1.
std::string numbered(const std::string& path, int n) {
  if (n == 1) return path;
  const stdfs::path p(path);
  return (p.parent_path() / (p.stem().string() + "-" + std::to_string(n) + p.extension().string()))
      .string();
}

// Gives `from` the first free one of the names `path`, "<stem>-2<extension>", ... without
// replacing what holds a name; the name taken, or the errno of the failure.
std::variant<std::string, int> rename_to_free_name(const std::string& from,
                                                   const std::string& path) {
  constexpr int max_tries = 1000;
  for (int n = 1; n <= max_tries; ++n) {
    const std::string candidate = numbered(path, n);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
      return candidate;
    }
    if (errno == EEXIST) continue;
    // A file system without the no-replace rename: a hard link is made only under a free name.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(from.c_str(), candidate.c_str()) == 0) {
      ::unlink(from.c_str());
      return candidate;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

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

// Writes `bytes` under this process's partial name of `path`; the partial name, or the error
// with nothing left under that name.
plat::base::Result<std::string> write_partial(const std::string& path,
                                              const plat::base::Data& bytes) {
  std::string partial = partial_name(path);
  if (auto written = write_whole(partial, path, bytes); !written) {
    std::error_code ignored;
    stdfs::remove(partial, ignored);
    return written.error();
  }
  return partial;
}

plat::base::Status rename_into_place(const std::string& partial, const std::string& path) {
  std::error_code error;
  stdfs::rename(partial, path, error);
  if (!error) return {};
  stdfs::remove(partial, error);
  return file_error("cannot write " + path, error);
}

plat::base::Result<std::string> keep_under_free_name(const std::string& partial,
                                                     const std::string& path) {
  const auto placed = rename_to_free_name(partial, path);
  if (const auto* name = std::get_if<std::string>(&placed)) return *name;
  std::error_code ignored;
  stdfs::remove(partial, ignored);
  return file_error("cannot write " + path,
                    std::error_code(std::get<int>(placed), std::generic_category()));
}

}  // namespace

plat::base::Status make_directory(const std::string& directory) {
  std::error_code error;
  stdfs::create_directories(directory, error);
  if (error) return file_error("cannot create the directory " + directory, error);
  return {};
}

plat::base::Status write_file(const std::string& path, const plat::base::Data& bytes) {
  const auto partial = write_partial(path, bytes);
  if (!partial) return partial.error();
  return rename_into_place(*partial, path);
}

plat::base::Result<std::string> write_new_file(const std::string& path,
                                               const plat::base::Data& bytes) {
  const auto partial = write_partial(path, bytes);
  if (!partial) return partial.error();
  return keep_under_free_name(*partial, path);
}

plat::base::Result<std::string> move_file(const std::string& from, const std::string& path) {
  const auto moved = rename_to_free_name(from, path);
  if (const auto* name = std::get_if<std::string>(&moved)) return *name;
  std::error_code error(std::get<int>(moved), std::generic_category());
  if (error != std::errc::cross_device_link) return file_error("cannot move " + from, error);
  const std::string partial = partial_name(path);
  stdfs::copy_file(from, partial, stdfs::copy_options::overwrite_existing, error);
  if (error) {
    std::error_code ignored;
    stdfs::remove(partial, ignored);
    return file_error("cannot write " + path, error);
  }
  auto placed = keep_under_free_name(partial, path);
  if (placed) stdfs::remove(from, error);
  return placed;
}

}  // namespace molk_demo

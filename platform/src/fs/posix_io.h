#pragma once
// Small POSIX helpers shared by the file area's sources.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <plat/base/error.h>
#include <plat/base/status.h>

namespace plat::fs::posix {

// "could not <action> <path>: <reason>"; code 0 for a full disk (ENOSPC, EDQUOT).
base::Error errno_error(int err, std::string_view action, const std::string& path);
// Writes all bytes, retrying on interruption. Errors name `path`.
base::Status write_all(int fd, const uint8_t* bytes, size_t size, const std::string& path);
// Reads up to `size` bytes, fewer only at the end; gives the count read. Errors name `path`.
base::Result<size_t> read_up_to(int fd, uint8_t* bytes, size_t size, const std::string& path);
// Opens `path` for reading only when it is a regular file of at most `max_bytes`, never through
// a symbolic link at `path` itself and without waiting on a FIFO. Gives the descriptor, which the
// caller closes. A link, directory, FIFO or device fails with `base::code::unsupported`, a
// larger file with `base::code::invalid_argument`.
base::Result<int> open_regular(const std::string& path, size_t max_bytes);
// The directory holding `path` ("." for a bare name).
std::string parent_directory(const std::string& path);

}  // namespace plat::fs::posix

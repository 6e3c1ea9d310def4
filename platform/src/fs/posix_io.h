#pragma once
// Small POSIX helpers shared by the file area's sources.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <plat/base/error.h>

namespace plat::fs::posix {

// "could not <action> <path>: <reason>"; code 0 for a full disk (ENOSPC, EDQUOT).
base::Error errno_error(int err, std::string_view action, const std::string& path);
// Writes all bytes, retrying on interruption. 0 on success, else the errno value.
int write_all(int fd, const uint8_t* bytes, size_t size);
// Reads up to `size` bytes, fewer only at the end. -1 on failure (errno set).
long read_up_to(int fd, uint8_t* bytes, size_t size);
// The directory holding `path` ("." for a bare name).
std::string parent_directory(const std::string& path);

}  // namespace plat::fs::posix

#pragma once
// File-manager operations on paths. Thread-safe; each call is one operation on the real file
// system, subject to the fault seams of `fs::sim`. Errors carry `base::code::no_space_left`
// (0) for a full disk and a non-zero code otherwise; their descriptions name the path.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <plat/base/data.h>
#include <plat/base/error.h>
#include <plat/base/status.h>

namespace plat::fs {

// True for an existing file or directory.
bool exists(const std::string& path);
// True when anything holds the name `path`, a symbolic link included even when its target is
// missing: what must be removed before the name can be given to a new file.
bool name_exists(const std::string& path);
bool is_directory(const std::string& path);
// Removes a file, or a symbolic link (not what it points to). A directory is never removed: it
// fails with `base::code::unsupported` ("<path> is a directory") and is left as it is.
base::Status remove(const std::string& path);
// Creates the file anew, empty (an existing file is truncated, a symbolic link there is
// replaced by the file rather than followed).
base::Status create_file(const std::string& path);
// Creates the directory and its missing parents; success when it already exists.
base::Status create_directories(const std::string& path);

base::Result<base::Data> read_file(const std::string& path);
// Reads a regular file of at most `max_bytes`, never through a symbolic link at `path` itself.
// A link, directory, FIFO or device there fails with `base::code::unsupported` without reading
// or waiting; a larger file fails with `base::code::invalid_argument`.
base::Result<base::Data> read_regular_file(const std::string& path, size_t max_bytes);
// Replaces the file only once the new content is whole: writes a temporary file in the same
// directory, flushes it to disk and renames it over `path`. On failure the old file stays.
base::Status write_file_atomically(const std::string& path, const base::Data& data);

// The names in a directory (without "." and ".."), in no particular order.
base::Result<std::vector<std::string>> directory_names(const std::string& path);
// Free bytes available to the user on the file system that holds `path`.
base::Result<uint64_t> free_bytes(const std::string& path);

}  // namespace plat::fs

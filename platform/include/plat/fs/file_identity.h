#pragma once
// Which file a path names, and second names for a file. Lets a reader keep hold of the very file
// it started from while the path is reused: a hard link keeps the file's content reachable after
// its first name was removed or replaced, and the identity tells whether a path still names it.
// Thread-safe; each call is one operation on the real file system.

#include <cstdint>
#include <optional>
#include <string>

#include <plat/base/status.h>

namespace plat::fs {

// The file system and the file number within it. Two paths name the same file exactly when
// their identities are equal.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t file_number = 0;
  bool operator==(const FileIdentity&) const = default;
};

// None when nothing exists at `path`.
std::optional<FileIdentity> file_identity(const std::string& path);

// Gives the file at `existing` the second name `new_path` (same file system only). Fails when
// `new_path` exists or the file system refuses.
base::Status link_file(const std::string& existing, const std::string& new_path);

}  // namespace plat::fs

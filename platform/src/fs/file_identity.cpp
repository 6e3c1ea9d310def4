/*
 * Identifies files by device and inode, following symbolic links, and makes hard links, turning
 * errno into errors. Two paths to the same file give equal identities.
 */
#include <plat/fs/file_identity.h>

#include <cerrno>
#include <unistd.h>

#include <sys/stat.h>

#include "fs/hard_links.h"
#include "fs/posix_io.h"

namespace plat::fs {

std::optional<FileIdentity> file_identity(const std::string& path) {
  struct stat info {};
  // Any stat failure, a missing file included, gives nullopt.
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

base::Status link_file(const std::string& existing, const std::string& new_path) {
  if (detail::make_hard_link(existing.c_str(), new_path.c_str()) != 0) {
    return posix::errno_error(errno, "link " + existing + " as", new_path);
  }
  return {};
}

}  // namespace plat::fs

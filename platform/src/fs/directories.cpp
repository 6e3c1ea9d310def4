/*
 * Resolves the sandbox root and its standard folders. The root is the simulated root when one is
 * set, otherwise a root the host set, otherwise a default built from XDG_DATA_HOME, HOME or the
 * temporary directory, and it always passes through the claim's owned(). Folder paths are created
 * on demand, best effort.
 */
#include <plat/fs/directories.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <tuple>

#include <plat/fs/files.h>

#include "fs/program_location.h"
#include "fs/sandbox_claim.h"
#include "fs/sim_state.h"

namespace plat::fs {

namespace {

// The root and its claim are shared by all callers and guarded by the mutex.
struct HostRoot {
  std::mutex mutex;
  std::optional<std::string> root;
  detail::SandboxClaim claim;
};

HostRoot& host_root() {
  static HostRoot& h = *new HostRoot;
  return h;
}

// Empty variables count as unset. For example, with HOME=/home/u and no XDG_DATA_HOME, this gives
// /home/u/.local/share/<program name>.
std::string default_root() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    return std::string(xdg) + "/" + program::name();
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::string(home) + "/.local/share/" + program::name();
  }
  return (std::filesystem::temp_directory_path() / program::name()).string();
}

std::string relative_path(Directory directory) {
  switch (directory) {
    case Directory::documents: return "Documents";
    case Directory::caches: return "Library/Caches";
  }
  // Only a value outside the enum reaches this line; the empty result then names the root itself.
  return "";
}

// Best effort: a directory that cannot be made shows when a file in it is written.
std::string ensured(std::string path) {
  std::ignore = create_directories(path);
  return path;
}

}  // namespace

std::string Sandbox::root() {
  const auto simulated = sim::state::sandbox();
  std::lock_guard lock(host_root().mutex);
  // A simulated root does not overwrite the stored host root.
  if (simulated) return host_root().claim.owned(*simulated);
  // The default is computed once and kept for later calls.
  if (!host_root().root) host_root().root = default_root();
  return host_root().claim.owned(*host_root().root);
}

void Sandbox::set_root(std::string root) {
  std::lock_guard lock(host_root().mutex);
  host_root().root = std::move(root);
}

Url directory_url(Directory directory) {
  return Url::file(ensured(Sandbox::root() + "/" + relative_path(directory)), true);
}

std::vector<std::string> search_paths(Directory directory) {
  // The simulated state can make the documents search list empty.
  if (directory == Directory::documents && sim::state::documents_search_empty()) return {};
  return {directory_url(directory).path()};
}

// Returns the path with a trailing slash.
std::string temporary_directory() { return ensured(Sandbox::root() + "/tmp") + "/"; }

}  // namespace plat::fs

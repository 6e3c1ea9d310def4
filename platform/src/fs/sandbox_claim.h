#pragma once
// The sandbox's one owner (internal). A process owns the sandbox root it uses through an
// advisory lock (`flock`) on the root's ".sandbox-lock", held until the process ends or uses
// another root. When another process holds it, this process takes the first free sandbox of
// its own, "<root>/instance-<n>" for n = 2, 3, ...: two processes of one user never share
// Documents, Caches or tmp, and the names of the files inside stay as they are. An instance
// that cannot be locked (its folder cannot be made) is passed over. When the root itself cannot
// be locked (a root that cannot be written), or no instance can, the root is used as it is.
// Each claim then clears away the instance folders of ended processes (`remove_if_ended`).
//
// Threads: any; callers serialise (the sandbox's lookup holds its mutex).

#include <string>

namespace plat::fs::detail {

// The lock file in each sandbox folder.
inline constexpr const char* sandbox_lock_name = ".sandbox-lock";

class SandboxClaim {
 public:
  SandboxClaim() = default;
  SandboxClaim(const SandboxClaim&) = delete;
  SandboxClaim& operator=(const SandboxClaim&) = delete;
  ~SandboxClaim();

  // The sandbox this process owns for `requested`; claims it when `requested` differs from the
  // last call's, releasing the sandbox owned before.
  const std::string& owned(const std::string& requested);

 private:
  void release();

  std::string requested_;
  std::string owned_;
  int lock_fd_ = -1;
  bool claimed_ = false;
};

}  // namespace plat::fs::detail

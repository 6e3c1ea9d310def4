#pragma once
// The full-disk seam of `fs::sim` for one file being written: the bytes up to the limit set for
// the file's path are written, then every write fails with the no-space error (code 0). The one
// implementation behind `FileHandle` and the atomic writers. Used on one thread at a time.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <plat/base/status.h>

namespace plat::fs {

class WriteLimit {
 public:
  // The limit `fs::sim` sets for `path`; none when no limit applies.
  explicit WriteLimit(const std::string& path);

  // Appends all `size` bytes to `fd`, or as many as the limit still allows; fails when not all
  // of them were written. Errors name `path`.
  base::Status write(int fd, const uint8_t* bytes, size_t size, const std::string& path);

 private:
  std::optional<uint64_t> limit_;
  uint64_t written_ = 0;
};

}  // namespace plat::fs

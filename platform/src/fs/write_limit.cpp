/*
 * Caps the total bytes written to one file across calls: each write is trimmed to what the path's
 * simulated limit still leaves, after which the disk-full error is returned.
 */
#include "fs/write_limit.h"

#include <algorithm>

#include <plat/fs/sim.h>

#include "fs/posix_io.h"

namespace plat::fs {

WriteLimit::WriteLimit(const std::string& path) : limit_(sim::write_limit(path)) {}

base::Status WriteLimit::write(int fd, const uint8_t* bytes, size_t size,
                               const std::string& path) {
  size_t allowed = size;
  // The inner min keeps the remainder at zero once the limit is reached. For example, a limit of
  // 10 with 7 already written and a size of 5 gives allowed 3.
  if (limit_) allowed = std::min<uint64_t>(size, *limit_ - std::min(*limit_, written_));
  if (auto written = posix::write_all(fd, bytes, allowed, path); !written) return written;
  written_ += allowed;
  if (allowed < size) return sim::disk_full_error(path);
  return {};
}

}  // namespace plat::fs

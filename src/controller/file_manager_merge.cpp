/*
 * Merges in two passes. Every source is first opened and sized, so an unopenable source or an
 * oversized total fails before any write. Each source is then copied piece by piece into a partial
 * file that takes the destination's name only at its commit, so an early return skips the commit.
 */
#include "controller/file_manager_merge.h"

#include <string>

#include <plat/base/error.h>
#include <plat/fs/file_handle.h>
#include <plat/fs/partial_file.h>

namespace molk_zuzo {

namespace fs = plat::fs;

namespace {

// Every source opened, its size within bounds, the sizes together too.
plat::base::Result<std::vector<fs::FileHandle>> open_sources(const std::vector<fs::Url>& files,
                                                             size_t max_file_bytes,
                                                             size_t max_total_bytes) {
  std::vector<fs::FileHandle> sources;
  // Summed in 64 bits, and each size has already been held to max_file_bytes at open.
  uint64_t total = 0;
  for (const auto& file : files) {
    auto in = fs::FileHandle::open_read_regular(file.path(), max_file_bytes);
    if (!in) return in.error();
    const auto size = in->size();
    if (!size) return size.error();
    total += *size;
    sources.push_back(std::move(*in));
  }
  // Checked after all sources are open and before the output is created, so a too-large total
  // writes nothing.
  if (total > max_total_bytes) {
    return plat::base::Error(plat::base::platform_domain, plat::base::code::invalid_argument,
                             "the files to join hold " + std::to_string(total) +
                                 " bytes together, more than the " +
                                 std::to_string(max_total_bytes) + " allowed");
  }
  return sources;
}

}  // namespace

plat::base::Status merge(const std::vector<fs::Url>& files, const fs::Url& destination,
                         size_t chunk_size, size_t max_file_bytes, size_t max_total_bytes) {
  auto sources = open_sources(files, max_file_bytes, max_total_bytes);
  if (!sources) return sources.error();
  auto out = fs::PartialFile::create(destination.path());
  if (!out) return out.error();
  for (auto& in : *sources) {
    while (true) {
      const auto piece = in.read(chunk_size);
      if (!piece) return piece.error();
      // An empty piece marks the end of this source, and the loop moves to the next one in list
      // order.
      if (piece->empty()) break;
      if (auto written = out->file().write(*piece); !written) return written;
    }
  }
  // Only here does the joined file replace whatever held the destination's name.
  return out->commit();
}

}  // namespace molk_zuzo

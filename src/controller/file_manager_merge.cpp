#include "controller/file_manager_merge.h"

#include <plat/fs/file_handle.h>
#include <plat/fs/files.h>

namespace molk_zuzo {

namespace fs = plat::fs;

std::optional<plat::base::Error> merge(const std::vector<fs::Url>& files,
                                       const fs::Url& destination, size_t chunk_size) {
  fs::create_file(destination.path());
  auto out = fs::FileHandle::open_write(destination.path());
  if (!out) return out.error();
  for (const auto& file : files) {
    auto in = fs::FileHandle::open_read(file.path());
    if (!in) return in.error();
    while (true) {
      const auto piece = in->read(chunk_size);
      if (piece.empty()) break;
      if (!out->write(piece)) return out->error();
    }
    // An empty read ends the file, unless it was a failure.
    if (in->error()) return in->error();
    in->close();
  }
  out->close();
  return std::nullopt;
}

}  // namespace molk_zuzo

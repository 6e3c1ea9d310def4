#include "controller/file_manager_merge.h"

#include <plat/fs/file_handle.h>
#include <plat/fs/files.h>

namespace molk_zuzo {

namespace fs = plat::fs;

plat::base::Status merge(const std::vector<fs::Url>& files, const fs::Url& destination,
                         size_t chunk_size, size_t max_file_bytes) {
  if (auto created = fs::create_file(destination.path()); !created) return created;
  auto out = fs::FileHandle::open_write(destination.path());
  if (!out) return out.error();
  for (const auto& file : files) {
    auto in = fs::FileHandle::open_read_regular(file.path(), max_file_bytes);
    if (!in) return in.error();
    while (true) {
      const auto piece = in->read(chunk_size);
      if (!piece) return piece.error();
      if (piece->empty()) break;
      if (auto written = out->write(*piece); !written) return written;
    }
  }
  return out->close();
}

}  // namespace molk_zuzo

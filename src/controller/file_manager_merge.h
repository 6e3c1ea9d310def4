#pragma once
// File-manager utility: joins files into one, streaming each source in pieces of at most
// `chunk_size` bytes, so memory holds one piece at a time. Runs on the calling thread; touches
// only the files named.

#include <cstddef>
#include <vector>

#include <plat/base/status.h>
#include <plat/fs/url.h>

namespace molk_zuzo {

// Writes the bytes of `files`, in list order, as the new content of `destination`. Sources are
// read only when they are regular files (not links, FIFOs or devices) of at most
// `max_file_bytes` each and `max_total_bytes` together; the sizes are checked before anything is
// written. The joined bytes go to a new hidden file beside `destination`, which takes the
// destination's name only once whole: whatever held the name (a file, a symbolic or hard link,
// a FIFO) is replaced, never opened. The first failure (a source that cannot be opened or read
// or is not such a file, sources too large together, a failed write) ends the merge and is
// returned; the destination stays as it was and nothing partial is left.
// REQUIRES: chunk_size > 0.
plat::base::Status merge(const std::vector<plat::fs::Url>& files,
                         const plat::fs::Url& destination, size_t chunk_size,
                         size_t max_file_bytes, size_t max_total_bytes);

}  // namespace molk_zuzo

#pragma once
// File-manager utility: joins files into one, streaming each source in pieces of at most
// `chunk_size` bytes, so memory holds one piece at a time. Runs on the calling thread; touches
// only the files named.

#include <cstddef>
#include <vector>

#include <plat/base/status.h>
#include <plat/fs/url.h>

namespace molk_zuzo {

// Creates `destination` anew (an existing file is replaced), then appends the bytes of `files`
// in list order. Sources are read only when they are regular files (not links, FIFOs or devices)
// of at most `max_file_bytes`. A symbolic link at `destination` is replaced, not written through.
// The first failure (destination not writable, a source that cannot be opened or read or is not
// such a file, a failed write) ends the merge and is returned; what was written so far stays.
// REQUIRES: chunk_size > 0.
plat::base::Status merge(const std::vector<plat::fs::Url>& files,
                         const plat::fs::Url& destination, size_t chunk_size,
                         size_t max_file_bytes);

}  // namespace molk_zuzo

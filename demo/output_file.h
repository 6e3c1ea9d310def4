#pragma once
// Results under their final names only when complete: each file is written (or moved) to a
// temporary name beside the final one, then renamed over it, so a failure part way leaves
// nothing under the output name. Thread-compatible; the demo calls it on the main thread.

#include <string>

#include <plat/base/data.h>
#include <plat/base/status.h>

namespace molk_demo {

// Creates the directory and its parents when missing.
plat::base::Status make_directory(const std::string& directory);
// Writes `bytes` to `<path>.partial`, flushes it to the disk, then renames it to `path`. On
// failure the partial file is removed.
plat::base::Status write_file(const std::string& path, const plat::base::Data& bytes);
// Moves a finished file to `path`: a rename within the file system, else a copy to
// `<path>.partial` renamed when complete. The source is removed once `path` holds the file.
plat::base::Status move_file(const std::string& from, const std::string& path);

}  // namespace molk_demo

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
// Writes `bytes` to a partial name beside `path` ("<path>.<process id>.partial"), flushes it to
// the disk, then renames it to `path`. On failure the partial file is removed.
plat::base::Status write_file(const std::string& path, const plat::base::Data& bytes);
// A run's result, which never replaces another's (two runs on one output directory may name
// their results alike within a second): written as `write_file` does, but given the first
// free name of `path`, "<stem>-2<extension>", ...; the name it got.
plat::base::Result<std::string> write_new_file(const std::string& path,
                                               const plat::base::Data& bytes);
// Moves a finished result to the first free name as `write_new_file` chooses it: a rename
// within the file system, else a copy to a partial name renamed when complete. The source is
// removed once the result holds the file. The name it got.
plat::base::Result<std::string> move_file(const std::string& from, const std::string& path);

}  // namespace molk_demo

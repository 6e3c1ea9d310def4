#pragma once
// Test controls of the file area, and the fault-seam queries that other areas of the layer make
// before touching files (the asset writer, for example, asks `write_limit` for its output file).
// Thread-safe. Globs are shell patterns matched against the whole path (fnmatch, '*' crosses '/').

#include <cstdint>
#include <optional>
#include <string>

#include <plat/base/error.h>

namespace plat::fs::sim {

enum class Access { read, write };

void set_sandbox(std::string root);
// Overrides the free bytes that `free_bytes` reports for every path; none restores the real
// query.
void set_free_bytes(std::optional<uint64_t> bytes);
void fail_free_space_query(bool fail);
void set_documents_search_empty(bool empty);
// `remove` fails for matching paths.
void fail_remove(std::string path_glob);
// Opening a matching path fails (reads: `FileHandle::open_read`, `read_file`, `read_utf32`;
// writes: `create_file`, `FileHandle::open_write`, `FileHandle::create_new`, the atomic
// writers and `PartialFile::create`, the last two by their final path).
void fail_open(std::string path_glob, Access access);
// A full disk: each file opened for writing at a matching path takes `bytes` bytes, then writes
// fail with the no-space error (code 0). For atomic writers the limit applies to the final path.
void fail_writes_after(std::string path_glob, uint64_t bytes);
// Matching paths lie on a file system without hard links (exFAT or FAT, as on a memory card):
// making a link at such a path fails with EPERM, and a rename there that must not replace what
// holds the name (`renameat2` with `RENAME_NOREPLACE`) with EINVAL.
void refuse_links(std::string path_glob);
// The atomic writers skip flushing to the disk (for tests that write thousands of files and do
// not test durability).
void skip_disk_flushes(bool skip);
void set_main_bundle(std::string directory);
void set_library_bundle(std::string directory);
// Every control back to its default.
void reset();

// Queries for the layer's own file writers and readers.
bool open_fails(const std::string& path, Access access);
std::optional<uint64_t> write_limit(const std::string& path);

// The error a failed seam reports: a full disk (code 0) or a refused open.
base::Error disk_full_error(const std::string& path);
base::Error refused_open_error(const std::string& path, Access access);

// A fresh, empty directory under the system's temporary directory, removed with its content on
// destruction. For tests that need a sandbox or bundle fixtures.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace plat::fs::sim

#pragma once
// A file written under a hidden partial name beside its destination (".<name>-partial" in the
// same directory) and given the destination's name only once whole: the destination never holds
// a half-written file, and a symbolic link at either name is replaced, never written through.
// Move-only; one object belongs to one thread at a time. Writes go through `file()` and with it
// the full-disk seam of `fs::sim`.

#include <string>

#include <plat/base/error.h>
#include <plat/base/status.h>
#include <plat/fs/file_handle.h>

namespace plat::fs {

class PartialFile {
 public:
  // Removes whatever a stale partial name holds (a link is removed, not followed), then creates
  // the partial file anew, refusing to open through a link that appears in between. What holds
  // the destination's name (a FIFO, a hard link to a file elsewhere) is never opened: the commit
  // replaces the name. The open seam of `fs::sim` applies to the destination.
  static base::Result<PartialFile> create(const std::string& destination);
  PartialFile(PartialFile&& other) noexcept;
  PartialFile& operator=(PartialFile&&) = delete;
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  // Removes the partial file unless it was committed.
  ~PartialFile();

  FileHandle& file() { return file_; }
  const std::string& destination() const { return destination_; }
  // Closes the file and renames it to the destination, replacing a file or link there. On
  // failure the partial file is removed and the destination left as it was.
  base::Status commit();

  // The partial name of `destination`.
  static std::string partial_path(const std::string& destination);

 private:
  PartialFile(FileHandle file, std::string destination);
  void discard();

  FileHandle file_;
  std::string destination_;
  bool settled_ = false;
};

}  // namespace plat::fs

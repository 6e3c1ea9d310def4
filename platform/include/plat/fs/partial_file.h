#pragma once
// A file written under a hidden partial name beside its destination (".<name>-partial" in the
// same directory) and given the destination's name only once whole, replacing what is there: the
// destination never holds a half-written file, and a symbolic link at either name is replaced,
// never written through. The partial name is a claim (plat/fs/claimed_file.h): another writer's
// partial file, of this process or another, is never taken over, and only a file or a link that
// nobody writes is removed from there.
// Move-only; one object belongs to one thread at a time. Writes go through `file()` and with it
// the full-disk seam of `fs::sim`.

#include <memory>
#include <string>

#include <plat/base/error.h>
#include <plat/base/status.h>
#include <plat/fs/claimed_file.h>
#include <plat/fs/file_handle.h>

namespace plat::fs {

class PartialFile {
 public:
  // Claims the partial name with a new, empty file. Fails with `base::code::busy` when another
  // writer's partial file is there, with `base::code::unsupported` when a folder or a FIFO is
  // there, which is left as it is. What holds the destination's name (a FIFO, a hard link to a
  // file elsewhere) is never opened: the commit replaces the name. The open seam of `fs::sim`
  // applies to the destination.
  static base::Result<PartialFile> create(const std::string& destination);
  PartialFile(PartialFile&& other) noexcept = default;
  PartialFile& operator=(PartialFile&&) = delete;
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  // Removes the partial file unless it was committed.
  ~PartialFile();

  FileHandle& file() { return file_; }
  const std::string& destination() const { return destination_; }
  // Closes the file and renames it to the destination, replacing a file or link there (a
  // folder there fails the commit and is kept). On failure the partial file is removed and the
  // destination left as it was.
  base::Status commit();

  // The partial name of `destination`.
  static std::string partial_path(const std::string& destination);

 private:
  PartialFile(std::shared_ptr<ClaimedFile> claim, FileHandle file, std::string destination);
  void discard();

  // The partial name's claim; none once settled, or moved from.
  std::shared_ptr<ClaimedFile> claim_;
  FileHandle file_;
  std::string destination_;
};

}  // namespace plat::fs

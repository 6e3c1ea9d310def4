#pragma once
// An open file, read or written sequentially from its start. Move-only; closes on destruction.
// One handle belongs to one thread at a time.
//
// `read` gives up to n bytes, fewer only at the end of the file (an empty result at the end).
// `write` writes at the current position, subject to the full-disk seam of `fs::sim`.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <plat/base/data.h>
#include <plat/base/error.h>
#include <plat/base/status.h>

namespace plat::fs {

class WriteLimit;

enum class SeekOrigin { start, current, end };

class FileHandle {
 public:
  static base::Result<FileHandle> open_read(const std::string& path);
  // Opens only a regular file of at most `max_bytes`, never through a symbolic link at `path`
  // and without waiting on a FIFO (see `read_regular_file` for the errors).
  static base::Result<FileHandle> open_read_regular(const std::string& path, size_t max_bytes);
  // Fails when the file does not exist: make it first with `create_file`. A symbolic link at
  // `path` is not followed.
  static base::Result<FileHandle> open_write(const std::string& path);
  // Creates the file and opens it for reading and writing. Fails with
  // `base::code::already_exists` when something exists at `path`, a symbolic link included:
  // a link there is never followed.
  static base::Result<FileHandle> create_new(const std::string& path);

  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  base::Result<base::Data> read(size_t max_bytes);
  base::Status write(const base::Data& data);
  base::Status write(const uint8_t* bytes, size_t size);
  // Moves the position; gives the new position from the start.
  base::Result<uint64_t> seek(int64_t offset, SeekOrigin origin);
  base::Result<uint64_t> size() const;
  // Closes the file; fails when the system reports an error on closing.
  base::Status close();

  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  friend class ClaimedFile;
  FileHandle(int fd, std::string path);

  int fd_ = -1;
  std::string path_;
  std::unique_ptr<WriteLimit> write_limit_;
};

}  // namespace plat::fs

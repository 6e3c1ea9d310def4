#pragma once
// An open file, read or written sequentially from its start. Move-only; closes on destruction.
// One handle belongs to one thread at a time.
//
// `read` gives up to n bytes, fewer only at the end of the file; an empty result means the end
// or a failure, which `error()` then tells. `write` appends at the current position.

#include <cstddef>
#include <optional>
#include <string>

#include <plat/base/data.h>
#include <plat/base/error.h>

namespace plat::fs {

class FileHandle {
 public:
  static base::Result<FileHandle> open_read(const std::string& path);
  // Fails when the file does not exist: make it first with `create_file`.
  static base::Result<FileHandle> open_write(const std::string& path);

  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  base::Data read(size_t max_bytes);
  bool write(const base::Data& data);
  void close();

  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  // The last failure of `read` or `write`, none while all succeeded.
  const std::optional<base::Error>& error() const { return error_; }

 private:
  FileHandle(int fd, std::string path, std::optional<uint64_t> write_limit)
      : fd_(fd), path_(std::move(path)), write_limit_(write_limit) {}

  int fd_ = -1;
  std::string path_;
  std::optional<uint64_t> write_limit_;
  uint64_t written_ = 0;
  std::optional<base::Error> error_;
};

}  // namespace plat::fs

#pragma once
// The byte sink of a muxer: a new file written through a custom AVIOContext, so that every write
// goes through `fs::FileHandle` and with it the file-system fault seams (past a write limit the
// file takes no more bytes and the write fails as on a full disk). Used on one thread at a time
// (the writer's or the export's queue).

extern "C" {
#include <libavformat/avio.h>
}

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <plat/base/error.h>
#include <plat/base/status.h>
#include <plat/fs/file_handle.h>

namespace plat::av {

class OutputFile {
 public:
  // Creates the file, which must not exist yet. Fails with an av error: `file_exists` when
  // something is at `path`, `disk_full` on a full disk, `cannot_open` otherwise.
  static base::Result<std::unique_ptr<OutputFile>> create(const std::string& path);
  // Writes the new, empty file open at `file`.
  static base::Result<std::unique_ptr<OutputFile>> open(fs::FileHandle file);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  AVIOContext* io() const { return io_; }
  const std::string& path() const { return file_.path(); }
  // The file's first failed write or seek; none while all succeeded.
  const std::optional<base::Error>& first_error() const { return first_error_; }
  // Flushes and closes; fails with the first error when a write failed.
  base::Status close();

 private:
  explicit OutputFile(fs::FileHandle file);
  static int write_packet(void* opaque, uint8_t* buffer, int size);
  static int64_t seek(void* opaque, int64_t offset, int whence);
  // Keeps the first failure and gives FFmpeg's code for it.
  int failed(const base::Error& error);

  fs::FileHandle file_;
  std::optional<base::Error> first_error_;
  AVIOContext* io_ = nullptr;
};

}  // namespace plat::av

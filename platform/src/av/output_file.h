#pragma once
// The byte sink of a muxer: a new file written through a custom AVIOContext, so that every write
// passes the file-system fault hooks and a failed write keeps its errno (ENOSPC reads as a full
// disk). Used on one thread at a time (the writer's or the export's queue).

extern "C" {
#include <libavformat/avio.h>
}

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace plat::av {

class OutputFile {
 public:
  // Creates the file, which must not exist yet; null with `*error_number` set on failure. The
  // file-system fault seams apply: a refused open fails with EACCES, and past a write limit
  // every write fails with ENOSPC.
  static std::unique_ptr<OutputFile> create(const std::string& path, int* error_number);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  AVIOContext* io() const { return io_; }
  const std::string& path() const { return path_; }
  // errno of the first failed write or seek; 0 when none failed.
  int first_error() const { return first_error_; }
  // Flushes and closes; false (with first_error set) when a write failed.
  bool close();

 private:
  OutputFile(std::string path, int fd);
  static int write_packet(void* opaque, uint8_t* buffer, int size);
  static int64_t seek(void* opaque, int64_t offset, int whence);

  std::string path_;
  int fd_;
  std::optional<uint64_t> write_limit_;
  uint64_t bytes_written_ = 0;
  int first_error_ = 0;
  AVIOContext* io_ = nullptr;
};

}  // namespace plat::av

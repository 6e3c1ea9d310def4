/*
 * Writes a muxer's bytes to a new file through a custom AVIOContext with a 64 KiB buffer. FFmpeg
 * calls the static `write_packet` and `seek` callbacks, which forward to the file handle. The
 * first failure is recorded, and FFmpeg receives an error code for it. `close` flushes the buffer,
 * frees the context and closes the handle, and it runs at the latest from the destructor.
 */
#include "av/output_file.h"

#include <cerrno>
#include <cstdio>
#include <tuple>

#include <plat/av/error.h>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace plat::av {
namespace {

// 65536 bytes are buffered before each call to `write_packet`.
constexpr int buffer_size = 1 << 16;

}  // namespace

base::Result<std::unique_ptr<OutputFile>> OutputFile::create(const std::string& path) {
  auto file = fs::FileHandle::create_new(path);
  if (!file) {
    const base::Error& cause = file.error();
    // The handle's error codes are mapped to av errors; a full disk keeps its cause as a write
    // error.
    if (cause.code == base::code::already_exists) {
      return make_error(ErrorCode::file_exists, path + " exists");
    }
    if (cause.code == base::code::no_space_left) return write_error(cause);
    return make_error(ErrorCode::cannot_open, cause.description);
  }
  return open(std::move(*file));
}

base::Result<std::unique_ptr<OutputFile>> OutputFile::open(fs::FileHandle file) {
  const std::string path = file.path();
  std::unique_ptr<OutputFile> output(new OutputFile(std::move(file)));
  // The buffer passes to the AVIOContext; if making the context fails, it is freed here.
  auto* buffer = static_cast<unsigned char*>(av_malloc(buffer_size));
  if (!buffer) return make_error(ErrorCode::io_failure, "out of memory for " + path);
  // The opaque pointer is this object, so the callbacks rely on it outliving `io_`.
  output->io_ = avio_alloc_context(buffer, buffer_size, 1, output.get(), nullptr,
                                   &OutputFile::write_packet, &OutputFile::seek);
  if (!output->io_) {
    av_free(buffer);
    return make_error(ErrorCode::io_failure, "out of memory for " + path);
  }
  // Marked seekable so the muxer can seek back to rewrite earlier bytes, as the trailer and fast
  // start do.
  output->io_->seekable = AVIO_SEEKABLE_NORMAL;
  return output;
}

OutputFile::OutputFile(fs::FileHandle file) : file_(std::move(file)) {}

OutputFile::~OutputFile() { std::ignore = close(); }

base::Status OutputFile::close() {
  if (io_) {
    // The flush writes buffered bytes before the buffer is freed. The buffer is freed on its own,
    // since freeing the context does not free it, and `io_` becomes null, so a second close skips
    // this.
    avio_flush(io_);
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  if (file_.is_open()) {
    // A failure on close is recorded only when no write or seek failed first.
    if (auto closed = file_.close(); !closed && !first_error_) first_error_ = closed.error();
  }
  if (first_error_) return *first_error_;
  return {};
}

int OutputFile::failed(const base::Error& error) {
  if (!first_error_) first_error_ = error;
  // A full disk maps to ENOSPC; every other failure maps to EIO.
  return AVERROR(first_error_->code == base::code::no_space_left ? ENOSPC : EIO);
}

int OutputFile::write_packet(void* opaque, uint8_t* buffer, int size) {
  auto* self = static_cast<OutputFile*>(opaque);
  // After the first failure every write fails the same way, so no bytes land after a gap.
  if (self->first_error_) return self->failed(*self->first_error_);
  if (auto written = self->file_.write(buffer, static_cast<size_t>(size)); !written) {
    return self->failed(written.error());
  }
  // Returning `size` tells FFmpeg that all bytes were taken.
  return size;
}

int64_t OutputFile::seek(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<OutputFile*>(opaque);
  // AVSEEK_SIZE asks for the file's size rather than a move.
  if (whence == AVSEEK_SIZE) {
    const auto size = self->file_.size();
    if (!size) return self->failed(size.error());
    return static_cast<int64_t>(*size);
  }
  // The force bit is masked off; SEEK_CUR and SEEK_END map to their origins, and anything else
  // seeks from the start.
  const int origin = whence & ~AVSEEK_FORCE;
  const auto at = self->file_.seek(offset, origin == SEEK_CUR   ? fs::SeekOrigin::current
                                           : origin == SEEK_END ? fs::SeekOrigin::end
                                                                : fs::SeekOrigin::start);
  if (!at) return self->failed(at.error());
  return static_cast<int64_t>(*at);
}

}  // namespace plat::av

#include "av/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <plat/fs/sim.h>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace plat::av {
namespace {
constexpr int buffer_size = 1 << 16;
}

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path, int* error_number) {
  if (fs::sim::open_fails(path, fs::sim::Access::write)) {
    *error_number = EACCES;
    return nullptr;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error_number = errno;
    return nullptr;
  }
  std::unique_ptr<OutputFile> file(new OutputFile(path, fd));
  file->write_limit_ = fs::sim::write_limit(path);
  auto* buffer = static_cast<unsigned char*>(av_malloc(buffer_size));
  file->io_ = avio_alloc_context(buffer, buffer_size, 1, file.get(), nullptr,
                                 &OutputFile::write_packet, &OutputFile::seek);
  if (!file->io_) {
    av_free(buffer);
    *error_number = ENOMEM;
    return nullptr;
  }
  file->io_->seekable = AVIO_SEEKABLE_NORMAL;
  return file;
}

OutputFile::OutputFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

OutputFile::~OutputFile() { close(); }

bool OutputFile::close() {
  if (io_) {
    avio_flush(io_);
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  if (fd_ >= 0) {
    if (::close(fd_) != 0 && first_error_ == 0) first_error_ = errno;
    fd_ = -1;
  }
  return first_error_ == 0;
}

int OutputFile::write_packet(void* opaque, uint8_t* buffer, int size) {
  auto* self = static_cast<OutputFile*>(opaque);
  if (self->first_error_ != 0) return AVERROR(self->first_error_);
  int allowed = size;
  if (self->write_limit_) {
    const uint64_t room = *self->write_limit_ - std::min(*self->write_limit_, self->bytes_written_);
    allowed = static_cast<int>(std::min<uint64_t>(room, static_cast<uint64_t>(size)));
  }
  int done = 0;
  while (done < allowed) {
    const ssize_t n = ::write(self->fd_, buffer + done, static_cast<size_t>(size - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      self->first_error_ = errno;
      return AVERROR(self->first_error_);
    }
    done += static_cast<int>(n);
  }
  self->bytes_written_ += static_cast<uint64_t>(done);
  if (done < size) {
    self->first_error_ = ENOSPC;
    return AVERROR(ENOSPC);
  }
  return size;
}

int64_t OutputFile::seek(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<OutputFile*>(opaque);
  if (whence == AVSEEK_SIZE) {
    const off_t here = ::lseek(self->fd_, 0, SEEK_CUR);
    const off_t end = ::lseek(self->fd_, 0, SEEK_END);
    ::lseek(self->fd_, here, SEEK_SET);
    return end;
  }
  const off_t at = ::lseek(self->fd_, offset, whence & ~AVSEEK_FORCE);
  if (at < 0) {
    if (self->first_error_ == 0) self->first_error_ = errno;
    return AVERROR(errno);
  }
  return at;
}

}  // namespace plat::av

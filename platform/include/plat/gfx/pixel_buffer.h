#pragma once
// A mutable pixel buffer with a lock counter, like a camera frame buffer. Width, height and
// format are fixed at creation. The base address is valid only while locked. Thread-safe:
// lock/unlock from any thread; pixel data is the holders' business while locked.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>

namespace plat::gfx {

enum class PixelFormat : uint32_t {
  bgra32 = 'BGRA',            // bytes B, G, R, A: camera frames
  argb32 = 0x20,              // bytes A (or X), R, G, B
  rgba32 = 'RGBA',            // bytes R, G, B, A
  ycbcr420_bi_full = '420f',  // plane 0 Y, plane 1 interleaved Cb Cr at half size
};

enum class LockFlags { none = 0, read_only = 1 };

class PixelBuffer {
 public:
  // None on failure (see sim::fail_next_pixel_buffer_creates).
  static std::shared_ptr<PixelBuffer> create(int width, int height, PixelFormat format);
  // Wraps caller memory; `release` runs when the buffer dies. None on failure, in which case the
  // caller still owns the memory.
  static std::shared_ptr<PixelBuffer> wrap(int width, int height, PixelFormat format,
                                           size_t bytes_per_row, void* bytes,
                                           std::function<void(void*)> release);
  // A 32-bit buffer that shares the given matrix (CV_8UC4 in the format's byte order).
  static std::shared_ptr<PixelBuffer> from_mat(cv::Mat pixels, PixelFormat format);

  ~PixelBuffer();
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const { return format_; }
  size_t plane_count() const;
  size_t bytes_per_row(size_t plane = 0) const;

  bool lock(LockFlags flags = LockFlags::none);
  void unlock(LockFlags flags = LockFlags::none);
  // None while unlocked or when the buffer has no memory (see sim_no_base_address).
  void* base_address(size_t plane = 0) const;
  // The plane as a matrix over the buffer's memory (no copy). REQUIRES: locked.
  cv::Mat plane_mat(size_t plane = 0) const;

  // Test controls for this one buffer.
  void sim_fail_lock(bool fail);
  void sim_no_base_address(bool none);

 private:
  PixelBuffer(int width, int height, PixelFormat format);
  friend struct PixelBufferAccess;

  const int width_;
  const int height_;
  const PixelFormat format_;
  cv::Mat planes_[2];
  std::function<void()> release_;
  mutable std::mutex mutex_;
  int lock_count_ = 0;
  bool fail_lock_ = false;
  bool no_base_address_ = false;
};

}  // namespace plat::gfx

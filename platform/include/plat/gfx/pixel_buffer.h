#pragma once
// A mutable pixel buffer with a lock counter, like a camera frame buffer. Width, height and
// format are fixed at creation. The base address is given only while locked. Held by
// `std::shared_ptr<PixelBuffer>`. Thread-safe: lock/unlock and the accessors from any thread;
// the pixel data itself is the holders' business while locked.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <opencv2/core.hpp>

namespace plat::gfx {

// Integer codes as the attribute dictionaries carry them (four-character codes, big-endian).
enum class PixelFormat : uint32_t {
  bgra32 = 0x42475241,            // "BGRA": bytes B, G, R, A; camera frames
  argb32 = 0x20,                  // bytes A (or X), R, G, B
  rgba32 = 0x52474241,            // "RGBA": bytes R, G, B, A
  ycbcr420_bi_full = 0x34323066,  // "420f": plane 0 Y, plane 1 interleaved Cb Cr at half size
};

// True for the three formats of four 8-bit channels in one plane.
bool is_32bit(PixelFormat format);

enum class LockFlags { none = 0, read_only = 1 };

// Attribute keys of pixel-buffer dictionaries (format as an integer code, width and height as
// numbers). Other attribute keys are accepted and ignored.
namespace key {
inline constexpr const char* pixel_format = "PixelFormatType";
inline constexpr const char* width = "Width";
inline constexpr const char* height = "Height";
}  // namespace key

class PixelBuffer {
 public:
  // Fresh zeroed memory. None for a non-positive size or on an injected failure
  // (sim::fail_next_pixel_buffer_creates).
  static std::shared_ptr<PixelBuffer> create(int width, int height, PixelFormat format);
  // Wraps caller memory of a 32-bit format; `release` (if any) runs with `bytes` when the buffer
  // dies. None on failure (bad arguments, a non-32-bit format, an injected failure), in which
  // case the caller still owns the memory.
  static std::shared_ptr<PixelBuffer> wrap(int width, int height, PixelFormat format,
                                           size_t bytes_per_row, void* bytes,
                                           std::function<void(void*)> release);
  // A 32-bit buffer sharing the given matrix, whose bytes are in the format's order. Never
  // subject to injected failures (the layer's own frame sources use it).
  // REQUIRES: pixels is CV_8UC4 and not empty; is_32bit(format).
  static std::shared_ptr<PixelBuffer> from_mat(cv::Mat pixels, PixelFormat format);

  ~PixelBuffer();
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const { return format_; }
  size_t plane_count() const;
  size_t bytes_per_row(size_t plane = 0) const;
  // Width and height of one plane in samples (the chroma plane of 420f is half size).
  int plane_width(size_t plane = 0) const;
  int plane_height(size_t plane = 0) const;

  // False (and not locked) on an injected failure (sim_fail_lock).
  bool lock(LockFlags flags = LockFlags::none);
  // REQUIRES: locked.
  void unlock(LockFlags flags = LockFlags::none);
  bool is_locked() const;
  int lock_count() const;
  // None while unlocked, for a plane that does not exist, or when the buffer is told to have no
  // memory (sim_no_base_address).
  void* base_address(size_t plane = 0) const;
  // The plane as a matrix over the buffer's memory (no copy): CV_8UC4 for 32-bit formats,
  // CV_8UC1 (Y) and CV_8UC2 (Cb Cr) for 420f. Empty while unlocked or without base address.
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

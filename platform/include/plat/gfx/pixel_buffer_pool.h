#pragma once
// Hands out fresh pixel buffers of one size and format, optionally at most a given number alive
// at once. Thread-safe: create_buffer from any thread; buffers may outlive the pool.

#include <atomic>
#include <memory>

#include <plat/gfx/pixel_buffer.h>

namespace plat::gfx {

class PixelBufferPool {
 public:
  // `max_buffers` 0 means no limit. None for a non-positive size.
  static std::shared_ptr<PixelBufferPool> make(int width, int height, PixelFormat format,
                                               int max_buffers = 0);

  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const { return format_; }

  // A zeroed buffer; none while `max_buffers` buffers of this pool are alive or on an injected
  // failure (sim::fail_next_pool_buffers).
  std::shared_ptr<PixelBuffer> create_buffer();
  // Buffers of this pool still alive.
  int buffers_alive() const { return alive_->load(); }

  PixelBufferPool(int width, int height, PixelFormat format, int max_buffers);

 private:
  const int width_;
  const int height_;
  const PixelFormat format_;
  const int max_buffers_;
  std::shared_ptr<std::atomic<int>> alive_;
};

}  // namespace plat::gfx

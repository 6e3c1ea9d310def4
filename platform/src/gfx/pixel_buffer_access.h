#pragma once
// The graphics area's own access to pixel-buffer memory, without the lock the public accessors
// ask for (rendering reads buffers it was handed unlocked).

#include <functional>
#include <memory>

#include <plat/gfx/pixel_buffer.h>

namespace plat::gfx {

struct PixelBufferAccess {
  // Allocates without consulting the injected failures; `on_release` (if any) runs when the
  // buffer dies.
  static std::shared_ptr<PixelBuffer> allocate(int width, int height, PixelFormat format,
                                               std::function<void()> on_release = {});
  static const cv::Mat& plane(const PixelBuffer& buffer, size_t index) {
    return buffer.planes_[index];
  }
};

}  // namespace plat::gfx

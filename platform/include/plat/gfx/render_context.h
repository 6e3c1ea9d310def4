#pragma once
// A render context: turns render images into bitmaps or into pixel buffers, on the CPU. Holds
// no state; safe to use from any thread. Rendering reads the source buffer without locking it.

#include <memory>

#include <plat/geo/rect.h>
#include <plat/gfx/bitmap.h>
#include <plat/gfx/gpu.h>
#include <plat/gfx/pixel_buffer.h>
#include <plat/gfx/render_image.h>

namespace plat::gfx {

class RenderContext {
 public:
  // A context with default options.
  static std::shared_ptr<RenderContext> make();
  // A GPU-backed context on the device; none for a null device.
  static std::shared_ptr<RenderContext> make_gpu(std::shared_ptr<GpuDevice> device);

  bool is_gpu() const { return device_ != nullptr; }

  // The rectangle (made integral, intersected with the extent; y down from the extent's top)
  // as a new RGBA bitmap; none when the intersection is empty or on an injected failure
  // (sim::fail_next_renders).
  std::shared_ptr<const Bitmap> create_bitmap(const RenderImage& image, const geo::Rect& rect) const;
  // Writes the image, top-left at the buffer's top-left and clipped to the buffer, into a
  // 32-bit buffer in its byte order. False for other formats or on an injected failure.
  bool render(const RenderImage& image, PixelBuffer& destination) const;

  explicit RenderContext(std::shared_ptr<GpuDevice> device) : device_(std::move(device)) {}

 private:
  std::shared_ptr<GpuDevice> device_;
};

}  // namespace plat::gfx

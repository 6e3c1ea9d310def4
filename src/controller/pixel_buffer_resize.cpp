#include "pixel_buffer_resize.h"

#include "plat/gfx/vector_image.h"

namespace molk_zuzo {

namespace gfx = plat::gfx;

std::shared_ptr<gfx::PixelBuffer> resized(gfx::PixelBuffer& source, plat::geo::Size size) {
  if (!source.lock(gfx::LockFlags::read_only)) return nullptr;
  if (!source.base_address()) {
    source.unlock(gfx::LockFlags::read_only);
    return nullptr;
  }
  const int width = static_cast<int>(size.width);
  const int height = static_cast<int>(size.height);
  auto scaled = gfx::scale_4x8(source, width, height);
  source.unlock(gfx::LockFlags::read_only);
  if (!scaled) return nullptr;
  // The new buffer owns the scaled pixels and frees them when it dies.
  auto* pixels = new cv::Mat(std::move(*scaled));
  auto buffer = gfx::PixelBuffer::wrap(width, height, source.format(), pixels->step, pixels->data,
                                       [pixels](void*) { delete pixels; });
  if (!buffer) delete pixels;
  return buffer;
}

}  // namespace molk_zuzo

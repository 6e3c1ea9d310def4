/*
 * Scales a pixel buffer into a newly allocated buffer that owns its scaled pixels.
 */
#include "controller/pixel_buffer_resize.h"

#include <plat/geo/rect.h>
#include <plat/gfx/vector_image.h>

namespace molk_zuzo {

namespace gfx = plat::gfx;

std::shared_ptr<gfx::PixelBuffer> resized(gfx::PixelBuffer& source, plat::geo::Size size) {
  const auto width = plat::geo::truncate_to_int32(size.width);
  const auto height = plat::geo::truncate_to_int32(size.height);
  if (!width || !height) return nullptr;
  if (!source.lock(gfx::LockFlags::read_only)) return nullptr;
  if (!source.base_address()) {
    // Every path after a successful lock releases it with the same read-only flag.
    source.unlock(gfx::LockFlags::read_only);
    return nullptr;
  }
  auto scaled = gfx::scale_4x8(source, *width, *height);
  source.unlock(gfx::LockFlags::read_only);
  if (!scaled) return nullptr;
  // The new buffer owns the scaled pixels and frees them when it dies.
  auto* pixels = new cv::Mat(std::move(*scaled));
  auto buffer = gfx::PixelBuffer::wrap(*width, *height, source.format(), pixels->step, pixels->data,
                                       [pixels](void*) { delete pixels; });
  // A failed wrap never takes the release callback's ownership, so the pixels are freed here.
  if (!buffer) delete pixels;
  return buffer;
}

}  // namespace molk_zuzo

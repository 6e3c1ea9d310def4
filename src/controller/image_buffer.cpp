/*
 * Renders an image into a newly created ARGB pixel buffer through a bitmap canvas bound to that
 * buffer. The buffer stays locked for the whole draw and is unlocked before returning, whether or
 * not a canvas could be made.
 */
#include "controller/image_buffer.h"

#include <plat/geo/rect.h>
#include <plat/gfx/bitmap_canvas.h>
#include <plat/gfx/image_context.h>

namespace molk_zuzo {

namespace gfx = plat::gfx;

std::shared_ptr<gfx::PixelBuffer> buffer(const gfx::Image& image) {
  const plat::geo::Size size = image.size();
  const auto width = plat::geo::truncate_to_int32(size.width);
  const auto height = plat::geo::truncate_to_int32(size.height);
  if (!width || !height) return nullptr;
  auto pixel_buffer = gfx::PixelBuffer::create(*width, *height, gfx::PixelFormat::argb32);
  if (!pixel_buffer || !pixel_buffer->lock()) return nullptr;
  bool drawn = false;
  if (auto context = gfx::BitmapCanvas::make(*pixel_buffer)) {
    // Maps y to height − y, so the image lands upright in the buffer rather than mirrored top to
    // bottom.
    context->translate(0, size.height);
    context->scale(1, -1);
    // Makes the canvas the current image context while `current` lives, so the draw below targets
    // the buffer.
    const auto current = gfx::ImageContext::push(*context);
    gfx::ImageContext::current()->draw(image, {0, 0, double(*width), double(*height)});
    drawn = true;
  }
  pixel_buffer->unlock();
  return drawn ? pixel_buffer : nullptr;
}

}  // namespace molk_zuzo

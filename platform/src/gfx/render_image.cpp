/*
 * Pairs a pixel buffer with an orientation and never copies pixels. oriented makes a new image on
 * the same buffer, combining the current orientation with the given one through followed_by.
 * extent is the buffer's size as shown upright, with its origin at zero.
 */
#include <plat/gfx/render_image.h>

namespace plat::gfx {

std::shared_ptr<const RenderImage> RenderImage::from_pixel_buffer(
    std::shared_ptr<PixelBuffer> buffer) {
  if (!buffer) return nullptr;
  return std::make_shared<const RenderImage>(std::move(buffer), Orientation::up);
}

std::shared_ptr<const RenderImage> RenderImage::oriented(Orientation orientation) const {
  return std::make_shared<const RenderImage>(buffer_, followed_by(orientation_, orientation));
}

geo::Rect RenderImage::extent() const {
  const geo::Size shown = upright_size(
      {static_cast<double>(buffer_->width()), static_cast<double>(buffer_->height())},
      orientation_);
  return {{0, 0}, shown};
}

}  // namespace plat::gfx

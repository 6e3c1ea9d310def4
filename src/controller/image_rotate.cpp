/*
 * Rotates an image by drawing it into an off-screen context sized to the rotated bounds, with the
 * origin moved to the canvas centre first.
 */
#include "controller/image_rotate.h"

#include <plat/gfx/canvas.h>
#include <plat/gfx/image_context.h>

namespace molk_zuzo {

namespace gfx = plat::gfx;

gfx::Image rotate(const gfx::Image& image, double radians) {
  const plat::geo::Size size = image.size();
  const plat::geo::Size canvas_size = gfx::rotated_bounds(size, radians);
  gfx::ImageContext context(canvas_size);
  gfx::Canvas* canvas = context.canvas();
  if (!canvas) return image;
  canvas->translate(canvas_size.width / 2, canvas_size.height / 2);
  canvas->rotate(radians);
  // The rectangle is centred on the origin so the turn is about the image's middle; for example, a
  // 400 x 300 image is drawn at (−200, −150).
  canvas->draw(image, {-size.width / 2, -size.height / 2, size.width, size.height});
  return context.image().value_or(image);
}

}  // namespace molk_zuzo

/*
 * Encodes an image as PNG bytes. A bitmap-backed image has its pixels turned upright directly. Any
 * other image is drawn at its own size into an image context, and the bitmap that results is
 * encoded. Both a failure to draw and a failure to encode become codec_failure errors in the
 * platform domain.
 */
#include <plat/gfx/png_data.h>

#include <vector>

#include <plat/gfx/image_context.h>
#include <plat/gfx/upright_pixels.h>

#include "gfx/png_encode.h"

namespace plat::gfx {

namespace {

base::Error encoding_error(std::string text) {
  return base::Error(base::platform_domain, base::code::codec_failure, std::move(text));
}

// The image's pixels upright, RGBA or grey: a bitmap turned exactly, else the image drawn.
std::optional<cv::Mat> upright_image_pixels(const Image& image) {
  if (auto bitmap = image.bitmap()) return upright_pixels(bitmap->pixels(), image.orientation());
  // The context is the image's size and the image fills it, so the drawn bitmap is already
  // upright. A missing canvas or bitmap gives none.
  ImageContext context(image.size());
  if (context.canvas() == nullptr) return std::nullopt;
  context.canvas()->draw(image, geo::Rect{{0, 0}, image.size()});
  auto drawn = context.image();
  if (!drawn || !drawn->bitmap()) return std::nullopt;
  return drawn->bitmap()->pixels();
}

}  // namespace

base::Result<base::Data> png_data(const Image& image) {
  const auto pixels = upright_image_pixels(image);
  if (!pixels) return encoding_error("the image could not be drawn");
  // png_encode asserts 8-bit grey or RGBA pixels that are not empty, while a libpng failure comes
  // back as none and is reported below.
  auto bytes = png_encode(*pixels);
  if (!bytes) return encoding_error("PNG encoding failed");
  return base::Data(std::move(*bytes));
}

}  // namespace plat::gfx

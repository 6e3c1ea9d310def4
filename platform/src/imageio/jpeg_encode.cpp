/*
 * Encodes an image as JPEG by taking its stored pixels, turning them upright by its orientation,
 * and compressing them at a quality mapped from 0–1 to libjpeg's 0–100.
 */
#include <plat/imageio/jpeg.h>

#include <algorithm>
#include <cmath>

#include <plat/gfx/render_context.h>
#include <plat/gfx/render_image.h>
#include <plat/gfx/upright_pixels.h>

#include "imageio/error.h"
#include "imageio/jpeg_compress.h"
#include "imageio/sim_state.h"

namespace plat::imageio {
namespace {

// The stored pixels of the image: its bitmap, or its source rendered on the CPU.
std::shared_ptr<const gfx::Bitmap> stored_pixels(const gfx::Image& image) {
  if (auto bitmap = image.bitmap()) return bitmap;
  const auto source = image.render_image();
  if (!source) return nullptr;
  // A new render context draws the source's whole extent into a bitmap.
  return gfx::RenderContext::make()->create_bitmap(*source, source->extent());
}

}  // namespace

base::Result<base::Data> jpeg_data(const gfx::Image& image, double quality) {
  // The injected failure is checked first, before any argument is validated.
  if (sim_state::take_jpeg_encode_failure())
    return make_error(base::code::codec_failure, "JPEG encoding failed (injected)");
  // Checked here because std::clamp passes NaN through unchanged.
  if (std::isnan(quality))
    return make_error(base::code::invalid_argument, "JPEG quality is not a number");
  const auto bitmap = stored_pixels(image);
  if (!bitmap) return make_error(base::code::codec_failure, "the image could not be rendered");

  const cv::Mat upright = gfx::upright_pixels(bitmap->pixels(), image.orientation());
  // 0.853 gives 85; values outside 0 to 1 are clamped first, so 1.7 gives 100.
  const int libjpeg_quality = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
  auto bytes = jpeg_compress(upright, libjpeg_quality);
  if (!bytes) return make_error(base::code::codec_failure, "JPEG encoding failed");
  return base::Data(std::move(*bytes));
}

}  // namespace plat::imageio

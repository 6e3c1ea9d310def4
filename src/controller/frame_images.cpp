#include "controller/frame_images.h"

#include <numbers>

#include <plat/gfx/opacity.h>
#include <plat/gfx/render_context.h>
#include <plat/gfx/render_image.h>
#include <plat/gfx/upright_pixels.h>

#include "controller/image_rotate.h"

namespace molk_zuzo {
namespace {

namespace gfx = plat::gfx;

// The frame turned a quarter clockwise. The pixels of an opaque frame image are only moved (a
// transpose and a mirror), as drawing them would only copy them; any other image is drawn turned.
gfx::Image quarter_turned(const gfx::Image& frame_image) {
  const auto bitmap = frame_image.bitmap();
  if (bitmap && frame_image.scale() == 1 && frame_image.orientation() == gfx::Orientation::up &&
      gfx::is_opaque_rgba(bitmap->pixels()))
    return gfx::Image::from_bitmap(
        gfx::Bitmap::make(gfx::upright_pixels(bitmap->pixels(), gfx::Orientation::right)));
  return rotate(frame_image, std::numbers::pi / 2);
}

}  // namespace

std::optional<plat::gfx::Image> frame_image(const plat::media::SampleBuffer& sample_buffer) {
  auto image_buffer = sample_buffer.image_buffer();
  if (!image_buffer) return std::nullopt;
  const auto source = plat::gfx::RenderImage::from_pixel_buffer(std::move(image_buffer));
  if (!source) return std::nullopt;
  const auto bitmap = plat::gfx::RenderContext::make()->create_bitmap(*source, source->extent());
  if (!bitmap) return std::nullopt;
  return plat::gfx::Image::from_bitmap(bitmap);
}

plat::gfx::Image face_image(const plat::gfx::Image& frame_image, plat::capture::Position position) {
  const auto turned = quarter_turned(frame_image);
  return position == plat::capture::Position::front ? turned.horizontally_flipped() : turned;
}

}  // namespace molk_zuzo

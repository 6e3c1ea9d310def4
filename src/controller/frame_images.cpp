#include "controller/frame_images.h"

#include <numbers>

#include <plat/gfx/render_context.h>
#include <plat/gfx/render_image.h>

#include "controller/image_rotate.h"

namespace molk_zuzo {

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
  const auto turned = rotate(frame_image, std::numbers::pi / 2);
  return position == plat::capture::Position::front ? turned.horizontally_flipped() : turned;
}

}  // namespace molk_zuzo

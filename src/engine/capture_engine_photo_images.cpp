/*
 * Turns pixel buffers and sample buffers into images through a GPU render context, and crops an
 * image to an aspect ratio. render_whole is the shared path: it wraps the buffer as a render image
 * and draws the full buffer rectangle into a bitmap. The pixel-buffer variant locks the buffer
 * read-only around that call; the sample-buffer variant passes the frame's image buffer without
 * locking.
 */
#include <molk_zuzo/engine/capture_engine_photo_images.h>

#include <cmath>

#include <plat/gfx/render_image.h>

namespace molk_zuzo {

namespace {

std::optional<plat::gfx::Image> render_whole(const plat::gfx::RenderContext& context,
                                             const std::shared_ptr<plat::gfx::PixelBuffer>& buffer) {
  const auto source = plat::gfx::RenderImage::from_pixel_buffer(buffer);
  if (!source) return std::nullopt;
  // The rectangle spans the buffer in pixels from the origin, so nothing is scaled or cropped
  // here.
  const auto bitmap = context.create_bitmap(
      *source, plat::geo::Rect{0, 0, double(buffer->width()), double(buffer->height())});
  if (!bitmap) return std::nullopt;
  return plat::gfx::Image::from_bitmap(bitmap);
}

}  // namespace

std::shared_ptr<plat::gfx::RenderContext> create_default_ci_context(
    std::shared_ptr<plat::gfx::GpuDevice> device) {
  // Falls back to the system default device; returns null when there is none either.
  if (!device) device = plat::gfx::GpuDevice::system_default();
  if (!device) return nullptr;
  return plat::gfx::RenderContext::make_gpu(std::move(device));
}

std::optional<plat::gfx::Image> uiimage_with_sample_buffer(
    const plat::gfx::RenderContext& context, const plat::media::SampleBufferRef& sample_buffer) {
  const auto buffer = sample_buffer ? sample_buffer->image_buffer() : nullptr;
  if (!buffer) return std::nullopt;
  return render_whole(context, buffer);
}

std::optional<plat::gfx::Image> uiimage_with_pixel_buffer(
    const plat::gfx::RenderContext& context,
    const std::shared_ptr<plat::gfx::PixelBuffer>& pixel_buffer) {
  // A failed lock returns nullopt without rendering. The unlock uses the same read-only flag as
  // the lock.
  if (!pixel_buffer || !pixel_buffer->lock(plat::gfx::LockFlags::read_only)) return std::nullopt;
  auto image = render_whole(context, pixel_buffer);
  pixel_buffer->unlock(plat::gfx::LockFlags::read_only);
  return image;
}

std::optional<plat::gfx::Image> nx_cropped_image(const plat::gfx::Image& image, double ratio) {
  const auto bitmap = image.bitmap();
  if (!bitmap) return std::nullopt;
  const plat::geo::Size size = image.size();
  // Height is width times ratio, centred vertically. E.g. a 1080×1920 image with ratio 1.0 gives
  // height 1080 and top (1920−1080)/2 = 420.
  const double height = size.width * ratio;
  const double top = (size.height - height) * 0.5;
  const double scale = image.scale();
  // Top and size are multiplied by scale to move from points to bitmap pixels. With scale 2 the
  // example becomes the rect {0, 840, 2160, 2160}.
  const plat::geo::Rect pixels{0, top * scale, std::abs(size.width) * scale,
                               std::abs(height) * scale};
  const auto cropped = bitmap->cropped(pixels);
  if (!cropped) return std::nullopt;
  return plat::gfx::Image::from_bitmap(cropped, scale);
}

}  // namespace molk_zuzo

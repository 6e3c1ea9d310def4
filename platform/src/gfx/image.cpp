/*
 * Holds an image as a shared, immutable record of either a bitmap or a render image, together with
 * a scale and an orientation. Copies of an Image share that record, and changes such as flipping
 * build a new record. Byte data is decoded as PNG or JPEG, chosen by its leading bytes.
 */
#include <plat/gfx/image.h>

#include <plat/gfx/render_image.h>

#include "gfx/jpeg_decode.h"
#include "gfx/png_decode.h"

namespace plat::gfx {

// Exactly one of bitmap and render is set, since each factory asserts its own source and leaves
// the other null.
struct Image::Impl {
  std::shared_ptr<const Bitmap> bitmap;
  std::shared_ptr<const RenderImage> render;
  double scale;
  Orientation orientation;
};

Image Image::from_bitmap(std::shared_ptr<const Bitmap> bitmap, double scale,
                         Orientation orientation) {
  CV_Assert(bitmap && scale > 0);
  return Image(std::make_shared<const Impl>(Impl{std::move(bitmap), nullptr, scale, orientation}));
}

Image Image::from_render_image(std::shared_ptr<const RenderImage> source, double scale,
                               Orientation orientation) {
  CV_Assert(source && scale > 0);
  return Image(std::make_shared<const Impl>(Impl{nullptr, std::move(source), scale, orientation}));
}

std::optional<Image> Image::from_data(const base::Data& data) {
  const std::span<const uint8_t> bytes(data.data(), data.size());
  std::optional<cv::Mat> rgba;
  if (is_png(bytes))
    rgba = png_decode(bytes);
  else if (is_jpeg(bytes))
    rgba = jpeg_decode(bytes);
  if (!rgba) return std::nullopt;
  // The JPEG decoder returns pixels that are already turned upright.
  return from_bitmap(Bitmap::make(std::move(*rgba)));
}

// Returns the size in points: the stored pixel size, with sides swapped for quarter-turn
// orientations, divided by scale. For example, 300 by 200 stored, right, scale 2 gives 100 by 150.
geo::Size Image::size() const {
  geo::Size stored;
  if (impl_->bitmap) {
    stored = {static_cast<double>(impl_->bitmap->width()),
              static_cast<double>(impl_->bitmap->height())};
  } else {
    stored = impl_->render->extent().size;
  }
  const geo::Size shown = upright_size(stored, impl_->orientation);
  return {shown.width / impl_->scale, shown.height / impl_->scale};
}

double Image::scale() const { return impl_->scale; }
Orientation Image::orientation() const { return impl_->orientation; }
std::shared_ptr<const Bitmap> Image::bitmap() const { return impl_->bitmap; }
std::shared_ptr<const RenderImage> Image::render_image() const { return impl_->render; }

// Only the orientation changes; the pixels stay shared and are not flipped.
Image Image::horizontally_flipped() const {
  Impl flipped = *impl_;
  flipped.orientation = gfx::horizontally_flipped(impl_->orientation);
  return Image(std::make_shared<const Impl>(std::move(flipped)));
}

}  // namespace plat::gfx

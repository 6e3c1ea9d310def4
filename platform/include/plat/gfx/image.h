#pragma once
// An immutable image: a bitmap (or a lazily rendered source), a scale and an orientation.
// `Image` is a handle: copies refer to the same image object, so "the very input image" can be
// checked with `same_object`. Safe to share between threads.

#include <memory>
#include <optional>
#include <string>

#include <plat/base/data.h>
#include <plat/geo/point.h>
#include <plat/gfx/bitmap.h>
#include <plat/gfx/orientation.h>

namespace plat::fs {
class Bundle;
}

namespace plat::gfx {

class RenderImage;

class Image {
 public:
  // REQUIRES: bitmap not null, scale > 0.
  static Image from_bitmap(std::shared_ptr<const Bitmap> bitmap, double scale = 1.0,
                           Orientation orientation = Orientation::up);
  // An image without a bitmap. REQUIRES: source not null, scale > 0.
  static Image from_render_image(std::shared_ptr<const RenderImage> source, double scale = 1.0,
                                 Orientation orientation = Orientation::up);
  // Decodes JPEG or PNG (EXIF orientation applied to the pixels) into an RGBA bitmap,
  // orientation up, scale 1; none when the data is not a decodable image.
  static std::optional<Image> from_data(const base::Data& data);
  // The bundle's image resource "<bundle>/<name>.png", else "<bundle>/<name>.jpg", decoded as by
  // from_data; none when neither exists or decodes.
  static std::optional<Image> named(const std::string& name, const fs::Bundle& bundle);

  // Size in points: stored pixels / scale, width and height swapped for the left/right kinds.
  geo::Size size() const;
  double scale() const;
  Orientation orientation() const;
  // None for render-backed images.
  std::shared_ptr<const Bitmap> bitmap() const;
  // None for bitmap-backed images.
  std::shared_ptr<const RenderImage> render_image() const;
  // A new image object on the same pixels, orientation mirrored left-right.
  Image horizontally_flipped() const;

  bool same_object(const Image& other) const { return impl_ == other.impl_; }

 private:
  struct Impl;
  explicit Image(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

}  // namespace plat::gfx

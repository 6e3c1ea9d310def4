#include <plat/gfx/image.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <plat/gfx/render_image.h>

namespace plat::gfx {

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
  if (data.empty()) return std::nullopt;
  const cv::Mat bytes(1, static_cast<int>(data.size()), CV_8UC1, const_cast<uint8_t*>(data.data()));
  try {
    cv::Mat rgba;
    const cv::Mat raw = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
    if (raw.empty()) return std::nullopt;
    if (raw.channels() == 4) {
      cv::Mat eight_bit = raw;
      if (raw.depth() == CV_16U) raw.convertTo(eight_bit, CV_8U, 1.0 / 257.0);
      cv::cvtColor(eight_bit, rgba, cv::COLOR_BGRA2RGBA);
    } else {
      // Without alpha, decode again so that the EXIF orientation is applied to the pixels.
      const cv::Mat colour = cv::imdecode(bytes, cv::IMREAD_COLOR);
      if (colour.empty()) return std::nullopt;
      cv::cvtColor(colour, rgba, cv::COLOR_BGR2RGBA);
    }
    return from_bitmap(Bitmap::make(std::move(rgba)));
  } catch (const cv::Exception&) {
    return std::nullopt;
  }
}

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

Image Image::horizontally_flipped() const {
  Impl flipped = *impl_;
  flipped.orientation = gfx::horizontally_flipped(impl_->orientation);
  return Image(std::make_shared<const Impl>(std::move(flipped)));
}

}  // namespace plat::gfx

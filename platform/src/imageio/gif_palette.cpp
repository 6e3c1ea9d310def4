#include "imageio/gif_palette.h"

namespace plat::imageio {

PaletteImage palette_image(const cv::Mat& rgba) {
  constexpr int max_palette = 256;
  cv::Mat alpha;
  cv::extractChannel(rgba, alpha, 3);
  const cv::Mat drawn = alpha >= transparent_below;
  const bool any_hidden = cv::countNonZero(drawn) < static_cast<int>(rgba.total());
  // One entry stays free for the transparent pixels.
  QuantizedPicture quantized = quantize(rgba, drawn, any_hidden ? max_palette - 1 : max_palette);
  PaletteImage image{std::move(quantized.indices), std::move(quantized.colours), std::nullopt};
  if (any_hidden) {
    image.transparent_index = static_cast<uint8_t>(image.colours.size());
    image.colours.push_back({});
    image.indices.setTo(*image.transparent_index, drawn == 0);
  }
  return image;
}

}  // namespace plat::imageio

#include "imageio/gif_palette.h"

namespace plat::imageio {

PaletteImage palette_image(const cv::Mat& rgba) {
  constexpr int max_palette = 256;
  cv::Mat alpha;
  cv::extractChannel(rgba, alpha, 3);
  // cv::compare rather than matrix expressions: OpenCV makes the expressions' operators lazily
  // without synchronisation, and GIFs are encoded on several threads at once.
  const double threshold = transparent_below;
  cv::Mat drawn;
  cv::compare(alpha, threshold, drawn, cv::CMP_GE);
  const bool any_hidden = cv::countNonZero(drawn) < static_cast<int>(rgba.total());
  // One entry stays free for the transparent pixels.
  QuantizedPicture quantized = quantize(rgba, drawn, any_hidden ? max_palette - 1 : max_palette);
  PaletteImage image{std::move(quantized.indices), std::move(quantized.colours), std::nullopt};
  if (any_hidden) {
    image.transparent_index = static_cast<uint8_t>(image.colours.size());
    image.colours.push_back({});
    cv::Mat hidden;
    cv::compare(alpha, threshold, hidden, cv::CMP_LT);
    image.indices.setTo(*image.transparent_index, hidden);
  }
  return image;
}

}  // namespace plat::imageio

#include "imageio/gif_palette.h"

#include <unordered_map>

#include <opencv2/imgproc.hpp>

#include "imageio/gif_quantizer.h"

namespace plat::imageio {
namespace {

constexpr int max_palette = 256;

uint32_t rgb_key(const cv::Vec4b& pixel) {
  return static_cast<uint32_t>(pixel[0]) << 16 | static_cast<uint32_t>(pixel[1]) << 8 | pixel[2];
}

RgbColour colour_of(uint32_t rgb) {
  return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
          static_cast<uint8_t>(rgb)};
}

// The picture's own colours, when there are at most `limit` of them among its drawn pixels.
std::optional<PaletteImage> exact_palette(const cv::Mat& rgba, const cv::Mat& drawn, int limit) {
  PaletteImage image;
  image.indices.create(rgba.size(), CV_8U);
  std::unordered_map<uint32_t, uint8_t> index_of;
  std::optional<std::pair<uint32_t, uint8_t>> last;
  for (int y = 0; y < rgba.rows; ++y) {
    const auto* pixels = rgba.ptr<cv::Vec4b>(y);
    const uint8_t* shown = drawn.ptr<uint8_t>(y);
    uint8_t* indices = image.indices.ptr<uint8_t>(y);
    for (int x = 0; x < rgba.cols; ++x) {
      if (!shown[x]) continue;
      const uint32_t key = rgb_key(pixels[x]);
      if (last && last->first == key) {
        indices[x] = last->second;
        continue;
      }
      auto found = index_of.find(key);
      if (found == index_of.end()) {
        if (static_cast<int>(index_of.size()) == limit) return std::nullopt;
        found = index_of.emplace(key, static_cast<uint8_t>(index_of.size())).first;
        image.colours.push_back(colour_of(key));
      }
      indices[x] = found->second;
      last = *found;
    }
  }
  return image;
}

// The picture quantised to at most `limit` colours, the palette holding only the colours used.
base::Result<PaletteImage> quantized_palette(const cv::Mat& rgba, const cv::Mat& drawn,
                                             int limit) {
  cv::Mat bgra;
  cv::cvtColor(rgba, bgra, cv::COLOR_RGBA2BGRA);
  // Hidden pixels take the colour of a drawn one, so that they add no colour of their own.
  cv::Point first_drawn;
  cv::minMaxLoc(drawn, nullptr, nullptr, nullptr, &first_drawn);
  bgra.setTo(bgra.at<cv::Vec4b>(first_drawn), drawn == 0);
  std::vector<cv::Mat> channels;
  cv::split(bgra, channels);
  channels[3].setTo(255);
  cv::merge(channels, bgra);

  auto quantized = quantize(bgra, limit);
  if (!quantized) return quantized.error();
  PaletteImage image;
  image.indices = std::move(quantized->indices);
  int remapped[max_palette];
  std::fill(std::begin(remapped), std::end(remapped), -1);
  for (int y = 0; y < rgba.rows; ++y) {
    const uint8_t* shown = drawn.ptr<uint8_t>(y);
    uint8_t* indices = image.indices.ptr<uint8_t>(y);
    for (int x = 0; x < rgba.cols; ++x) {
      if (!shown[x]) continue;
      int& to = remapped[indices[x]];
      if (to < 0) {
        to = static_cast<int>(image.colours.size());
        image.colours.push_back(colour_of(quantized->palette[indices[x]] & 0xffffff));
      }
      indices[x] = static_cast<uint8_t>(to);
    }
  }
  return image;
}

}  // namespace

base::Result<PaletteImage> palette_image(const cv::Mat& rgba) {
  cv::Mat alpha;
  cv::extractChannel(rgba, alpha, 3);
  const cv::Mat drawn = alpha >= transparent_below;
  const bool any_hidden = cv::countNonZero(drawn) < rgba.rows * rgba.cols;
  // One entry stays free for the transparent pixels.
  const int limit = any_hidden ? max_palette - 1 : max_palette;
  std::optional<PaletteImage> image = exact_palette(rgba, drawn, limit);
  if (!image) {
    auto quantized = quantized_palette(rgba, drawn, limit);
    if (!quantized) return quantized.error();
    image = std::move(*quantized);
  }
  if (any_hidden) {
    image->transparent_index = static_cast<uint8_t>(image->colours.size());
    image->colours.push_back({});
    image->indices.setTo(*image->transparent_index, drawn == 0);
  }
  return std::move(*image);
}

}  // namespace plat::imageio

#pragma once
// Palette images for GIF frames. Internal to the imageio area; every function may be called from
// any thread.
//
// A picture with 256 colours or fewer (transparent pixels counting as one more) keeps its colours
// exactly; any other picture is quantised to 256 colours at full 8-bit precision (see
// gif_quantizer.h). A pixel whose alpha is below half (128) is transparent; any other pixel is
// drawn with its colour as it stands.

#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "imageio/gif_quantizer.h"

namespace plat::imageio {

struct PaletteImage {
  // CV_8U, one palette index a pixel.
  cv::Mat indices;
  // At most 256 entries; the transparent entry included.
  std::vector<RgbColour> colours;
  std::optional<uint8_t> transparent_index;
};

// The alpha below which a pixel is transparent.
inline constexpr uint8_t transparent_below = 128;

// REQUIRES: `rgba` is CV_8UC4 in R, G, B, A order and not empty.
PaletteImage palette_image(const cv::Mat& rgba);

}  // namespace plat::imageio

#pragma once
// Synthetic camera frames for the card path: a grey scene with a white card and coloured marker
// cells that the project's card marker model detects. Cells are those of the model's 30 x 30 grid
// mapped onto the frame, so each marker gives exactly one detection whose box is its cell.

#include <memory>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "card_marker_model.h"
#include "plat/geo/rect.h"
#include "plat/gfx/pixel_buffer.h"

namespace molk_zuzo::testing {

struct Marker {
  int class_index;
  int row;
  int col;
  // The palette colour of the class unless given.
  std::optional<tflite_gen::Rgb> colour = std::nullopt;
};

struct CellRange {
  int top, left, bottom, right;  // grid cells, inclusive
};

// An RGB frame: grey background, a white card over `card` (when given), then the markers.
cv::Mat card_scene(int width, int height, const std::vector<Marker>& markers,
                   std::optional<CellRange> card = std::nullopt);
// The cell's box in frame pixels, as the model reports it scaled to the frame.
plat::geo::Rect cell_rect(int row, int col, int width, int height);
// A 32-bit frame buffer (bgra32 or argb32) holding the RGB picture.
std::shared_ptr<plat::gfx::PixelBuffer> frame_buffer(const cv::Mat& rgb, plat::gfx::PixelFormat format);

}  // namespace molk_zuzo::testing

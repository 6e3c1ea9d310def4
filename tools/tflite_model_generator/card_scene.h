#pragma once
// Synthetic camera pictures for the card marker model: a grey scene with a white card and
// coloured marker cells. Cells are those of the model's 30 x 30 grid mapped onto the picture, so
// each marker gives exactly one detection whose box is its cell. Pure functions; thread-safe.

#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "card_marker_model.h"

namespace tflite_gen {

struct Marker {
  int class_index;
  int row;
  int col;
  // The palette colour of the class unless given.
  std::optional<Rgb> colour = std::nullopt;
};

struct CellRange {
  int top, left, bottom, right;  // grid cells, inclusive
};

// An RGB picture: grey background, a white card over `card` (when given), then the markers.
cv::Mat card_scene(int width, int height, const std::vector<Marker>& markers,
                   std::optional<CellRange> card = std::nullopt);
// The cell's box in picture pixels, as the model reports it scaled to the picture.
cv::Rect2d cell_rect(int row, int col, int width, int height);

}  // namespace tflite_gen

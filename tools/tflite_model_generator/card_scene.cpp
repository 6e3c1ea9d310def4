/*
 * Paints synthetic scenes cell by cell. cell_pixels rounds grid edges to whole pixels so that
 * neighbouring cells share borders. card_scene fills the grey background, then the card, then each
 * marker on top of it, and cell_rect returns the cell's unrounded box.
 */
#include "card_scene.h"

#include <cmath>

namespace tflite_gen {

namespace {

cv::Rect cell_pixels(int top, int left, int bottom, int right, int width, int height) {
  const auto edge = [](int cell, int size) {
    // On a 640-pixel width the edges of cells 1 and 2 round to 21 and 43, so cells are 21 or 22
    // pixels wide but never overlap or leave gaps.
    return static_cast<int>(std::lround(static_cast<double>(cell) * size / marker_grid));
  };
  const int x0 = edge(left, width), x1 = edge(right + 1, width);
  const int y0 = edge(top, height), y1 = edge(bottom + 1, height);
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

cv::Mat card_scene(int width, int height, const std::vector<Marker>& markers,
                   std::optional<CellRange> card) {
  cv::Mat rgb(height, width, CV_8UC3, cv::Scalar(128, 128, 128));
  if (card) {
    rgb(cell_pixels(card->top, card->left, card->bottom, card->right, width, height))
        .setTo(cv::Scalar(255, 255, 255));
  }
  for (const auto& m : markers) {
    const auto c = m.colour.value_or(marker_palette[m.class_index]);
    rgb(cell_pixels(m.row, m.col, m.row, m.col, width, height)).setTo(cv::Scalar(c.r, c.g, c.b));
  }
  return rgb;
}

cv::Rect2d cell_rect(int row, int col, int width, int height) {
  const double cell_w = static_cast<double>(width) / marker_grid;
  const double cell_h = static_cast<double>(height) / marker_grid;
  return {col * cell_w, row * cell_h, cell_w, cell_h};
}

}  // namespace tflite_gen

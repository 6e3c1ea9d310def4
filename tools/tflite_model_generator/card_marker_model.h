#pragma once
// The project's demo card model: a detector of coloured marker squares. The 300x300 input is
// averaged over a grid of 30x30 cells; each cell is scored for each of the nine card classes by
// how close its mean colour lies to that class's marker colour (1 minus the L1 distance of the
// normalised colours, so an exact match scores 1 and a neighbouring palette colour scores 0 or
// less); the built-in detection post-process then reports the best cells with the cell as box.
// A synthetic card drawn with one marker per grid cell thus yields known detections.
// Pure functions; thread-safe.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tflite_gen {

struct Rgb {
  uint8_t r, g, b;
};

inline constexpr int marker_input_size = 300;
inline constexpr int marker_grid = 30;  // cells per side; one cell is 10x10 input pixels
inline constexpr int marker_classes = 9;

// Marker colour of each class, in the model's class order: corner, symbol, finger, cmnd_mt,
// cmnd_ms, cccd_mt, cccd_ms, cccd_chip_mt, cccd_chip_ms. Components are 0, 128 or 255; none is a
// grey, so white cards, grey scenes and black print never match.
inline constexpr std::array<Rgb, marker_classes> marker_palette = {{
    {255, 0, 0},    // corner: red
    {0, 0, 255},    // symbol: blue
    {0, 255, 0},    // finger: green
    {255, 255, 0},  // cmnd_mt: yellow
    {0, 255, 255},  // cmnd_ms: cyan
    {255, 0, 255},  // cccd_mt: magenta
    {255, 128, 0},  // cccd_ms: orange
    {128, 0, 255},  // cccd_chip_mt: violet
    {0, 255, 128},  // cccd_chip_ms: spring green
}};

struct MarkerModelOptions {
  bool quantized = false;  // uint8 input (scale 1/255) instead of floats in -1..1
  int max_detections = 20;
  float score_threshold = 0.5f;
};

std::vector<uint8_t> build_card_marker_model(const MarkerModelOptions& options);

// The score the model gives a cell whose mean colour is `cell` for class `class_index`
// (computed in single precision as the model does, up to summation order).
float marker_score(Rgb cell, int class_index);

}  // namespace tflite_gen

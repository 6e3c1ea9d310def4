/*
 * Builds the marker detector with ModelBuilder and also exposes a scalar copy of its scoring for
 * tests. Pixels are averaged per cell. A 1x1 convolution then forms ReLU ramps whose six-per-class
 * sums equal the L1 distance to each palette centre, and a second 1x1 convolution turns that
 * distance into 1 minus the distance. Finally the stock post-process decodes fixed anchors and
 * keeps the best cells. marker_score and the weight setup both use centre() and normalised(), so
 * they see identical class centres.
 */
#include "card_marker_model.h"

#include <cmath>

#include "model_builder.h"

namespace tflite_gen {
namespace {

// 300 / 30 gives 10 input pixels per cell side; this value serves as both pool window and stride,
// so cells tile the input without overlap.
constexpr int cell = marker_input_size / marker_grid;
constexpr int anchors = marker_grid * marker_grid;
constexpr int features_per_class = 6;  // |x - c| per channel, split into its two ramps
constexpr int features = marker_classes * features_per_class;

// Maps 0..255 onto -1..1: 0 gives -1, 255 gives 1, and 128 gives about 0.0039, so half-intensity
// palette components sit just above zero.
float normalised(uint8_t byte) { return (static_cast<float>(byte) - 127.5f) / 127.5f; }

std::array<float, 3> centre(int class_index) {
  const Rgb& c = marker_palette[class_index];
  return {normalised(c.r), normalised(c.g), normalised(c.b)};
}

}  // namespace

// An exact palette match scores 1. Pure red against orange's centre (1, 0.0039, -1) has distance
// 1.0039 and scores about -0.0039, and against yellow it scores -1.
float marker_score(Rgb cell_colour, int class_index) {
  const auto c = centre(class_index);
  const float x[3] = {normalised(cell_colour.r), normalised(cell_colour.g),
                      normalised(cell_colour.b)};
  float distance = 0;
  for (int i = 0; i < 3; ++i) distance += std::fabs(x[i] - c[i]);
  return 1.0f - distance;
}

std::vector<uint8_t> build_card_marker_model(const MarkerModelOptions& options) {
  ModelBuilder m;
  const std::vector<int32_t> image_shape = {1, marker_input_size, marker_input_size, 3};
  int input;
  int image;
  // The first layer sees normalised colours x = a * input + b.
  float a = 1, b = 0;
  if (options.quantized) {
    input = m.add_tensor("image", image_shape, TensorType::uint8, Quantization{1.0f / 255.0f, 0});
    image = m.add_tensor("image_float", image_shape);
    m.dequantize(input, image);
    // Dequantising yields input / 255 in 0..1, and doubling it then subtracting 1 recovers the
    // -1..1 range of the float model. Because pooling is linear, this mapping is folded into the
    // first layer's weights rather than applied as its own op.
    a = 2;
    b = -1;
  } else {
    input = image = m.add_tensor("image", image_shape);
  }

  const int pooled = m.add_tensor("cells", {1, marker_grid, marker_grid, 3});
  m.average_pool(image, pooled, cell, cell, cell, cell);

  // Box head: zero encodings, so every box is its cell.
  const int box_w = m.add_float_constant("box_weights", {4, 1, 1, 3}, std::vector<float>(12, 0));
  const int box_b = m.add_float_constant("box_bias", {4}, std::vector<float>(4, 0));
  const int box_conv = m.add_tensor("box_conv", {1, marker_grid, marker_grid, 4});
  m.conv2d(pooled, box_w, box_b, box_conv);
  const int box_encodings = m.add_tensor("box_encodings", {1, anchors, 4});
  m.reshape(box_conv, box_encodings, {1, anchors, 4});

  // Class head, layer 1: for class k and channel i, relu(x_i - c_ki) and relu(c_ki - x_i).
  std::vector<float> w1(features * 3, 0), b1(features, 0);
  for (int k = 0; k < marker_classes; ++k) {
    const auto c = centre(k);
    for (int i = 0; i < 3; ++i) {
      const int up = k * features_per_class + 2 * i;
      const int down = up + 1;
      // Weight a on the ramp's own channel and bias b - c turn the pooled value p into relu(a p +
      // b - c) = relu(x - c); the down ramp negates both, so the two ramps of a channel sum to |x
      // - c|.
      w1[up * 3 + i] = a;
      b1[up] = b - c[i];
      w1[down * 3 + i] = -a;
      b1[down] = c[i] - b;
    }
  }
  const int distance_w = m.add_float_constant("distance_weights", {features, 1, 1, 3}, w1);
  const int distance_b = m.add_float_constant("distance_bias", {features}, b1);
  const int ramps = m.add_tensor("distance_ramps", {1, marker_grid, marker_grid, features});
  m.conv2d(pooled, distance_w, distance_b, ramps, Activation::relu);

  // Layer 2: score = 1 - sum of the class's ramps; column 0 is the background, always 0.
  constexpr int columns = marker_classes + 1;
  std::vector<float> w2(columns * features, 0), b2(columns, 0);
  for (int k = 0; k < marker_classes; ++k) {
    // Column k + 1 holds class k because the post-process treats column 0 as background; it
    // weights only that class's six ramps with -1, while column 0 keeps zero weights and bias.
    b2[k + 1] = 1;
    for (int f = 0; f < features_per_class; ++f)
      w2[(k + 1) * features + k * features_per_class + f] = -1;
  }
  const int score_w = m.add_float_constant("score_weights", {columns, 1, 1, features}, w2);
  const int score_b = m.add_float_constant("score_bias", {columns}, b2);
  const int score_conv = m.add_tensor("score_conv", {1, marker_grid, marker_grid, columns});
  m.conv2d(ramps, score_w, score_b, score_conv);
  const int class_predictions = m.add_tensor("class_predictions", {1, anchors, columns});
  m.reshape(score_conv, class_predictions, {1, anchors, columns});

  // One anchor per cell, row-major like the reshape: (y centre, x centre, height, width).
  std::vector<float> anchor_values;
  anchor_values.reserve(anchors * 4);
  for (int r = 0; r < marker_grid; ++r) {
    for (int c = 0; c < marker_grid; ++c) {
      // Row r and column c give centres (r + 0.5) / 30 and (c + 0.5) / 30, so cell (0, 0) is
      // centred near 0.0167 with side 1/30; with zero encodings the decoded box is the anchor
      // itself.
      anchor_values.push_back((static_cast<float>(r) + 0.5f) / marker_grid);
      anchor_values.push_back((static_cast<float>(c) + 0.5f) / marker_grid);
      anchor_values.push_back(1.0f / marker_grid);
      anchor_values.push_back(1.0f / marker_grid);
    }
  }
  const int anchor_tensor = m.add_float_constant("anchors", {anchors, 4}, anchor_values);

  const int n = options.max_detections;
  const int out_boxes = m.add_tensor("detection_boxes", {1, n, 4});
  const int out_classes = m.add_tensor("detection_classes", {1, n});
  const int out_scores = m.add_tensor("detection_scores", {1, n});
  const int out_count = m.add_tensor("num_detections", {1});
  PostProcessOptions post;
  post.max_detections = n;
  post.num_classes = marker_classes;
  post.nms_score_threshold = options.score_threshold;
  post.nms_iou_threshold = 0.5f;
  m.detection_post_process(box_encodings, class_predictions, anchor_tensor,
                           {out_boxes, out_classes, out_scores, out_count}, post);
  return m.finish({input}, {out_boxes, out_classes, out_scores, out_count});
}

}  // namespace tflite_gen

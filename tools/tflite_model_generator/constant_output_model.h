#pragma once
// Models whose outputs are chosen constants, whatever the input, for exercising a detection
// runner's handling of model outputs through the real interpreter: each output is a 1x1
// convolution with zero weights whose bias holds the wanted values. Optionally the first output
// instead echoes the mean of each input channel (as the model sees it, after dequantisation),
// which shows what input a runner fed in. Pure functions; thread-safe.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "model_builder.h"

namespace tflite_gen {

struct ConstantOutput {
  std::vector<float> values;  // REQUIRES: not empty
  bool as_bytes = false;      // uint8 tensor (values rounded into 0..255), one byte per value
};

struct ConstantModelSpec {
  TensorType input_type = TensorType::float32;  // float32, or uint8 with scale 1/255
  std::vector<int32_t> input_shape = {1, 300, 300, 3};
  std::vector<ConstantOutput> outputs;  // in output order
  // The output at this index holds the channel means instead of its values.
  std::optional<size_t> echo_input_mean_at = std::nullopt;
};

std::vector<uint8_t> build_constant_output_model(const ConstantModelSpec& spec);

}  // namespace tflite_gen

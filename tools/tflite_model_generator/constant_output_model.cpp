/*
 * Builds the constant-output model. The input, dequantised first when it is uint8, is pooled to
 * one mean per channel. Each requested output is either that mean or a zero-weight 1x1 convolution
 * of it, optionally quantised to bytes, and outputs follow the spec's order.
 */
#include "constant_output_model.h"

#include <string>

namespace tflite_gen {

std::vector<uint8_t> build_constant_output_model(const ConstantModelSpec& spec) {
  ModelBuilder m;
  const auto& shape = spec.input_shape;
  const int32_t channels = shape[3];
  int input;
  int image;
  if (spec.input_type == TensorType::uint8) {
    input = m.add_tensor("image", shape, TensorType::uint8, Quantization{1.0f / 255.0f, 0});
    image = m.add_tensor("image_float", shape);
    m.dequantize(input, image);
  } else {
    input = image = m.add_tensor("image", shape);
  }
  const int mean = m.add_tensor("mean", {1, 1, 1, channels});
  // A window the size of the whole image, with strides equal to it, leaves one 1x1 cell holding
  // each channel's mean; shape must therefore have four dimensions, with channels at index 3.
  m.average_pool(image, mean, shape[1], shape[2], shape[1], shape[2]);

  std::vector<int> outputs;
  for (size_t i = 0; i < spec.outputs.size(); ++i) {
    const auto& out = spec.outputs[i];
    const std::string name = "output_" + std::to_string(i);
    const auto n = static_cast<int32_t>(out.values.size());
    int value;
    if (spec.echo_input_mean_at == i) {
      value = mean;
    } else {
      const int w = m.add_float_constant(name + "_weights", {n, 1, 1, channels},
                                         std::vector<float>(n * channels, 0));
      const int b = m.add_float_constant(name + "_values", {n}, out.values);
      value = m.add_tensor(name + "_float", {1, 1, 1, n});
      // With zero weights the convolution's result is just its bias, so this output is out.values
      // whatever the input.
      m.conv2d(mean, w, b, value);
    }
    if (out.as_bytes) {
      const int bytes = m.add_tensor(name, {1, 1, 1, n}, TensorType::uint8, Quantization{1, 0});
      m.quantize(value, bytes);
      value = bytes;
    }
    outputs.push_back(value);
  }
  return m.finish({input}, outputs);
}

}  // namespace tflite_gen

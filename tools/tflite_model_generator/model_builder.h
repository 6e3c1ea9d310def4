#pragma once
// A small writer of TensorFlow Lite model files (schema version 3, as read by the 2.2 C library),
// built on the low-level FlatBuffers builder. It knows only the few operators the project's test
// and demo models use. Not thread-safe; one builder makes one model.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace flatbuffers {
class FlatBufferBuilder;
}

namespace tflite_gen {

enum class TensorType : int8_t { float32 = 0, int32 = 2, uint8 = 3 };

struct Quantization {
  float scale = 1;
  int64_t zero_point = 0;
};

enum class Padding : int8_t { same = 0, valid = 1 };
enum class Activation : int8_t { none = 0, relu = 1 };

// Settings of the built-in detection post-process operator.
struct PostProcessOptions {
  int max_detections = 10;
  int num_classes = 1;
  float nms_score_threshold = 0.5f;
  float nms_iou_threshold = 0.5f;
  float y_scale = 10, x_scale = 10, h_scale = 5, w_scale = 5;
};

class ModelBuilder {
 public:
  ModelBuilder();
  ~ModelBuilder();
  ModelBuilder(const ModelBuilder&) = delete;
  ModelBuilder& operator=(const ModelBuilder&) = delete;

  // Tensors; each returns the tensor index.
  int add_tensor(std::string name, std::vector<int32_t> shape,
                 TensorType type = TensorType::float32,
                 std::optional<Quantization> quantization = std::nullopt);
  int add_float_constant(std::string name, std::vector<int32_t> shape,
                         const std::vector<float>& values);

  // Operators, appended in execution order.
  void average_pool(int input, int output, int filter_h, int filter_w, int stride_h, int stride_w);
  // 1x1 (or larger) convolution. REQUIRES: filter shape [O, KH, KW, I], bias shape [O].
  void conv2d(int input, int filter, int bias, int output,
              Activation activation = Activation::none);
  void reshape(int input, int output, std::vector<int32_t> new_shape);
  void dequantize(int input, int output);
  void quantize(int input, int output);
  void detection_post_process(int boxes, int classes, int anchors, std::vector<int> outputs,
                              const PostProcessOptions& options);

  // The finished file. REQUIRES: called once, after every tensor and operator.
  std::vector<uint8_t> finish(std::vector<int> inputs, std::vector<int> outputs);

 private:
  struct TensorSpec {
    std::string name;
    std::vector<int32_t> shape;
    TensorType type;
    uint32_t buffer;
    std::optional<Quantization> quantization;
  };
  using OptionsWriter = std::function<uint32_t(flatbuffers::FlatBufferBuilder&)>;
  struct OperatorSpec {
    int opcode;
    std::vector<int> inputs;
    std::vector<int> outputs;
    uint8_t options_type;
    OptionsWriter options;
    std::vector<uint8_t> custom_options;
  };
  struct OpcodeSpec {
    int8_t builtin;
    std::string custom;
  };

  int opcode(int8_t builtin, const std::string& custom = {});
  void add_operator(OperatorSpec op);

  std::vector<std::vector<uint8_t>> buffers_;
  std::vector<TensorSpec> tensors_;
  std::vector<OperatorSpec> operators_;
  std::vector<OpcodeSpec> opcodes_;
};

}  // namespace tflite_gen

/*
 * Collects a TensorFlow Lite graph in plain vectors and serialises it only in finish. add_tensor
 * and add_float_constant return tensor indices, which the operator helpers take as inputs and
 * outputs. Each helper records its opcode index, its tensor indices and a lambda that writes its
 * option table later, since tables can only be built inside the single builder in finish. finish
 * writes buffers, tensors, operators and opcodes before the subgraph and model tables that refer
 * to them, because FlatBuffers offsets must point at data already written.
 */
#include "model_builder.h"

#include <cstring>

#include <flatbuffers/flatbuffers.h>
#include <flatbuffers/flexbuffers.h>

namespace tflite_gen {
namespace {

namespace fb = flatbuffers;

// Built-in operator codes and option-table tags of the schema.
constexpr int8_t op_average_pool_2d = 1;
constexpr int8_t op_conv_2d = 3;
constexpr int8_t op_dequantize = 6;
constexpr int8_t op_reshape = 22;
constexpr int8_t op_custom = 32;
constexpr int8_t op_quantize = 114;

constexpr uint8_t options_none = 0;
constexpr uint8_t options_conv_2d = 1;
constexpr uint8_t options_pool_2d = 5;
constexpr uint8_t options_reshape = 17;
constexpr uint8_t options_dequantize = 38;
constexpr uint8_t options_quantize = 89;

constexpr const char* post_process_name = "TFLite_Detection_PostProcess";

// FlatBuffers field n lives at vtable offset 4 + 2n, so slot(0) is 4 and slot(4) is 12.
fb::voffset_t slot(int n) { return fb::FieldIndexToOffset(static_cast<fb::voffset_t>(n)); }

fb::Offset<fb::Vector<int32_t>> int_vector(fb::FlatBufferBuilder& b, const std::vector<int>& v) {
  std::vector<int32_t> values(v.begin(), v.end());
  return b.CreateVector(values);
}

}  // namespace

// Tensors without data keep buffer index 0, which is why add_tensor passes 0 and constants are
// numbered from 1.
ModelBuilder::ModelBuilder() { buffers_.emplace_back(); }  // buffer 0: the empty sentinel
ModelBuilder::~ModelBuilder() = default;

int ModelBuilder::add_tensor(std::string name, std::vector<int32_t> shape, TensorType type,
                             std::optional<Quantization> quantization) {
  tensors_.push_back({std::move(name), std::move(shape), type, 0, quantization});
  return static_cast<int>(tensors_.size() - 1);
}

int ModelBuilder::add_float_constant(std::string name, std::vector<int32_t> shape,
                                     const std::vector<float>& values) {
  std::vector<uint8_t> bytes(values.size() * sizeof(float));
  // The floats' raw bytes are copied as they lie in memory and later stored unchanged as the
  // constant's buffer contents.
  std::memcpy(bytes.data(), values.data(), bytes.size());
  buffers_.push_back(std::move(bytes));
  tensors_.push_back({std::move(name), std::move(shape), TensorType::float32,
                      static_cast<uint32_t>(buffers_.size() - 1), std::nullopt});
  return static_cast<int>(tensors_.size() - 1);
}

int ModelBuilder::opcode(int8_t builtin, const std::string& custom) {
  // A linear search reuses the entry with the same builtin code and custom name, so repeated
  // conv2d calls share one opcode.
  for (size_t i = 0; i < opcodes_.size(); ++i)
    if (opcodes_[i].builtin == builtin && opcodes_[i].custom == custom) return static_cast<int>(i);
  opcodes_.push_back({builtin, custom});
  return static_cast<int>(opcodes_.size() - 1);
}

void ModelBuilder::add_operator(OperatorSpec op) { operators_.push_back(std::move(op)); }

void ModelBuilder::average_pool(int input, int output, int filter_h, int filter_w, int stride_h,
                                int stride_w) {
  add_operator({opcode(op_average_pool_2d),
                {input},
                {output},
                options_pool_2d,
                [=](fb::FlatBufferBuilder& b) {
                  const auto start = b.StartTable();
                  // Pool2DOptions fields in schema order are padding, stride width, stride height,
                  // filter width, filter height and fused activation (0 meaning none).
                  b.AddElement<int8_t>(slot(0), static_cast<int8_t>(Padding::valid), 0);
                  b.AddElement<int32_t>(slot(1), stride_w, 0);
                  b.AddElement<int32_t>(slot(2), stride_h, 0);
                  b.AddElement<int32_t>(slot(3), filter_w, 0);
                  b.AddElement<int32_t>(slot(4), filter_h, 0);
                  b.AddElement<int8_t>(slot(5), 0, 0);
                  return b.EndTable(start);
                },
                {}});
}

void ModelBuilder::conv2d(int input, int filter, int bias, int output, Activation activation) {
  add_operator({opcode(op_conv_2d),
                {input, filter, bias},
                {output},
                options_conv_2d,
                [=](fb::FlatBufferBuilder& b) {
                  const auto start = b.StartTable();
                  b.AddElement<int8_t>(slot(0), static_cast<int8_t>(Padding::valid), 0);
                  b.AddElement<int32_t>(slot(1), 1, 0);
                  b.AddElement<int32_t>(slot(2), 1, 0);
                  // Conv2DOptions order is padding, the two strides of 1, the fused activation,
                  // then the dilations; the dilations equal their default of 1, but ForceDefaults
                  // in finish still writes them.
                  b.AddElement<int8_t>(slot(3), static_cast<int8_t>(activation), 0);
                  b.AddElement<int32_t>(slot(4), 1, 1);
                  b.AddElement<int32_t>(slot(5), 1, 1);
                  return b.EndTable(start);
                },
                {}});
}

void ModelBuilder::reshape(int input, int output, std::vector<int32_t> new_shape) {
  add_operator({opcode(op_reshape),
                {input},
                {output},
                options_reshape,
                [new_shape](fb::FlatBufferBuilder& b) {
                  // The shape vector is created before StartTable because FlatBuffers forbids
                  // building a vector while a table is open.
                  const auto shape = b.CreateVector(new_shape);
                  const auto start = b.StartTable();
                  b.AddOffset(slot(0), shape);
                  return b.EndTable(start);
                },
                {}});
}

// Dequantize and quantize take empty option tables, but the options type still tags which table it
// is.
void ModelBuilder::dequantize(int input, int output) {
  add_operator({opcode(op_dequantize),
                {input},
                {output},
                options_dequantize,
                [](fb::FlatBufferBuilder& b) { return b.EndTable(b.StartTable()); },
                {}});
}

void ModelBuilder::quantize(int input, int output) {
  add_operator({opcode(op_quantize),
                {input},
                {output},
                options_quantize,
                [](fb::FlatBufferBuilder& b) { return b.EndTable(b.StartTable()); },
                {}});
}

void ModelBuilder::detection_post_process(int boxes, int classes, int anchors,
                                          std::vector<int> outputs, const PostProcessOptions& o) {
  flexbuffers::Builder flex;
  const auto map = flex.StartMap();
  flex.Int("max_detections", o.max_detections);
  // A max_classes_per_detection of 1 keeps only each anchor's best class, and use_regular_nms
  // false picks the post-process's fast NMS.
  flex.Int("max_classes_per_detection", 1);
  flex.Int("detections_per_class", 100);
  flex.Bool("use_regular_nms", false);
  flex.Float("nms_score_threshold", o.nms_score_threshold);
  flex.Float("nms_iou_threshold", o.nms_iou_threshold);
  flex.Int("num_classes", o.num_classes);
  // Box encodings are divided by these scales before being decoded against the anchors, so zero
  // encodings decode to the anchor at any scale.
  flex.Float("y_scale", o.y_scale);
  flex.Float("x_scale", o.x_scale);
  flex.Float("h_scale", o.h_scale);
  flex.Float("w_scale", o.w_scale);
  flex.EndMap(map);
  flex.Finish();
  // A custom op has no builtin options; the null options lambda makes finish skip those fields and
  // store the flexbuffer bytes as custom options instead.
  add_operator({opcode(op_custom, post_process_name),
                {boxes, classes, anchors},
                std::move(outputs),
                options_none,
                nullptr,
                flex.GetBuffer()});
}

std::vector<uint8_t> ModelBuilder::finish(std::vector<int> inputs, std::vector<int> outputs) {
  fb::FlatBufferBuilder b(1 << 16);
  // ForceDefaults writes fields even when they equal their defaults, such as the conv dilations of
  // 1 and the opcode version 1.
  b.ForceDefaults(true);

  std::vector<fb::Offset<void>> buffers;
  for (const auto& data : buffers_) {
    fb::Offset<fb::Vector<uint8_t>> vec;
    if (!data.empty()) {
      // Constant data is aligned to 16 bytes within the file, while the empty buffer 0 gets a
      // table with no data field.
      b.ForceVectorAlignment(data.size(), 1, 16);
      vec = b.CreateVector(data);
    }
    const auto start = b.StartTable();
    if (!data.empty()) b.AddOffset(slot(0), vec);
    buffers.push_back(fb::Offset<void>(b.EndTable(start)));
  }

  std::vector<fb::Offset<void>> tensors;
  for (const auto& t : tensors_) {
    const auto shape = b.CreateVector(t.shape);
    const auto name = b.CreateString(t.name);
    fb::Offset<void> quant;
    if (t.quantization) {
      // QuantizationParameters slots 2 and 3 hold the scale and the zero point, each as a
      // one-element vector for per-tensor quantisation; slots 0 and 1 stay unset.
      const auto scale = b.CreateVector(std::vector<float>{t.quantization->scale});
      const auto zero = b.CreateVector(std::vector<int64_t>{t.quantization->zero_point});
      const auto start = b.StartTable();
      b.AddOffset(slot(2), scale);
      b.AddOffset(slot(3), zero);
      quant = fb::Offset<void>(b.EndTable(start));
    }
    const auto start = b.StartTable();
    b.AddOffset(slot(0), shape);
    // Tensor fields are shape, type, buffer index and name, with quantisation in slot 4 when
    // present.
    b.AddElement<int8_t>(slot(1), static_cast<int8_t>(t.type), 0);
    b.AddElement<uint32_t>(slot(2), t.buffer, 0);
    b.AddOffset(slot(3), name);
    if (t.quantization) b.AddOffset(slot(4), quant);
    tensors.push_back(fb::Offset<void>(b.EndTable(start)));
  }

  std::vector<fb::Offset<void>> operators;
  for (const auto& op : operators_) {
    const auto in = int_vector(b, op.inputs);
    const auto out = int_vector(b, op.outputs);
    // The option table is built here, before the operator's StartTable, for the same no-nesting
    // reason; a null lambda gives offset 0, and the option fields are then skipped.
    const fb::Offset<void> options(op.options ? op.options(b) : 0);
    fb::Offset<fb::Vector<uint8_t>> custom;
    if (!op.custom_options.empty()) custom = b.CreateVector(op.custom_options);
    const auto start = b.StartTable();
    // Operator fields are opcode index, inputs, outputs, builtin options type and table, and
    // custom options in slot 5.
    b.AddElement<uint32_t>(slot(0), static_cast<uint32_t>(op.opcode), 0);
    b.AddOffset(slot(1), in);
    b.AddOffset(slot(2), out);
    if (op.options) {
      b.AddElement<uint8_t>(slot(3), op.options_type, 0);
      b.AddOffset(slot(4), options);
    }
    if (!op.custom_options.empty()) b.AddOffset(slot(5), custom);
    operators.push_back(fb::Offset<void>(b.EndTable(start)));
  }

  std::vector<fb::Offset<void>> opcodes;
  for (const auto& code : opcodes_) {
    fb::Offset<fb::String> custom;
    if (!code.custom.empty()) custom = b.CreateString(code.custom);
    const auto start = b.StartTable();
    // The int8 builtin code goes in slot 0, the custom name in slot 1 and version 1 in slot 2;
    // every code used here, up to 114, fits in int8.
    b.AddElement<int8_t>(slot(0), code.builtin, 0);
    if (!code.custom.empty()) b.AddOffset(slot(1), custom);
    b.AddElement<int32_t>(slot(2), 1, 1);
    opcodes.push_back(fb::Offset<void>(b.EndTable(start)));
  }

  const auto tensor_vec = b.CreateVector(tensors);
  const auto input_vec = int_vector(b, inputs);
  const auto output_vec = int_vector(b, outputs);
  const auto operator_vec = b.CreateVector(operators);
  const auto subgraph_name = b.CreateString("main");
  auto start = b.StartTable();
  b.AddOffset(slot(0), tensor_vec);
  b.AddOffset(slot(1), input_vec);
  b.AddOffset(slot(2), output_vec);
  b.AddOffset(slot(3), operator_vec);
  b.AddOffset(slot(4), subgraph_name);
  const fb::Offset<void> subgraph(b.EndTable(start));

  const auto opcode_vec = b.CreateVector(opcodes);
  const auto subgraph_vec = b.CreateVector(std::vector<fb::Offset<void>>{subgraph});
  const auto description = b.CreateString("MOLK_ZUZO generated model");
  const auto buffer_vec = b.CreateVector(buffers);
  start = b.StartTable();
  // Model fields are schema version 3, the opcodes, the single subgraph, the description and the
  // buffers, and the TFL3 file identifier marks the result as a TensorFlow Lite model.
  b.AddElement<uint32_t>(slot(0), 3, 0);
  b.AddOffset(slot(1), opcode_vec);
  b.AddOffset(slot(2), subgraph_vec);
  b.AddOffset(slot(3), description);
  b.AddOffset(slot(4), buffer_vec);
  b.Finish(fb::Offset<void>(b.EndTable(start)), "TFL3");
  // The finished bytes are copied out, so the result outlives the builder.
  return {b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()};
}

}  // namespace tflite_gen

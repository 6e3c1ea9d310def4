/*
 * Checks a TensorFlow Lite model before the runtime loads it. It first verifies the flatbuffer
 * structure and schema version, then each subgraph: tensor types, sizes and buffers, and tensor
 * indices in every list. Each operator may read only tensors already given a value, and the
 * settings operators divide by must be sound. Only the first subgraph is then compared with the
 * caller's ModelSignature. Structural faults return not_found through refused, and signature
 * differences return unsupported through mismatch.
 */
#include "tflite/model_check.h"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include <flatbuffers/flexbuffers.h>

#include <plat/tflite/interpreter.h>

#include "tflite/model_format_generated.h"

namespace plat::tflite::detail {
namespace {

namespace format = tflite_schema;

// Only models declaring this schema version are accepted.
constexpr uint32_t schema_version = 3;
// Far above any model this library runs; keeps a forged shape from asking for the whole memory.
constexpr uint64_t max_tensor_bytes = uint64_t{1} << 30;

// Built-in operator codes whose options hold divisors, and the option-table tag each needs.
constexpr int8_t op_average_pool_2d = 1;
constexpr int8_t op_conv_2d = 3;
constexpr int8_t op_depthwise_conv_2d = 4;
constexpr int8_t op_depth_to_space = 5;
constexpr int8_t op_l2_pool_2d = 12;
constexpr int8_t op_max_pool_2d = 17;
constexpr int8_t op_space_to_depth = 26;
constexpr int8_t op_transpose_conv = 67;

// Custom operators are told apart by this custom-code string.
constexpr std::string_view detection_post_process = "TFLite_Detection_PostProcess";

base::Status refused(const std::string& why) {
  return base::Error(error_domain, base::code::not_found, "the model file is damaged: " + why);
}

base::Status mismatch(const std::string& why) {
  return base::Error(error_domain, base::code::unsupported,
                     "the model's tensors are not the expected ones: " + why);
}

// Bytes per element; 0 for a type this check does not size (strings).
int element_bytes(int8_t type) {
  switch (type) {
    case 0: return 4;   // float32
    case 1: return 2;   // float16
    case 2: return 4;   // int32
    case 3: return 1;   // uint8
    case 4: return 8;   // int64
    case 5: return 0;   // string
    case 6: return 1;   // bool
    case 7: return 2;   // int16
    case 8: return 8;   // complex64
    case 9: return 1;   // int8
    case 10: return 8;  // float64
    // -1 marks a type code this check does not know, which check_tensors refuses.
    default: return -1;
  }
}

// Only the two types a signature can ask for are told apart; every other code maps to other.
ElementType element_type(int8_t type) {
  switch (type) {
    case 0: return ElementType::float32;
    case 3: return ElementType::uint8;
    default: return ElementType::other;
  }
}

// The tensor's element count; none when a dimension is negative or the tensor is too large.
std::optional<uint64_t> element_count(const format::Tensor& tensor) {
  // An absent shape counts as a scalar of one element, and a zero dimension gives 0. Testing the
  // limit after each product keeps the count in range: it is at most 2^30 before a step and each
  // factor is below 2^31, so no product passes 2^61.
  uint64_t count = 1;
  if (!tensor.shape()) return count;
  for (const int32_t dim : *tensor.shape()) {
    if (dim < 0) return std::nullopt;
    count *= static_cast<uint64_t>(dim);
    if (count > max_tensor_bytes) return std::nullopt;
  }
  return count;
}

base::Status check_tensors(const format::SubGraph& graph, const format::Model& model) {
  const uint32_t buffers = model.buffers()->size();
  int index = 0;
  for (const format::Tensor* tensor : *graph.tensors()) {
    const std::string name = "tensor " + std::to_string(index++);
    const int bytes = element_bytes(tensor->type());
    if (bytes < 0) return refused(name + " has an unknown type");
    const auto count = element_count(*tensor);
    // The byte size must also stay within the limit; shape [1, 3, 3, 8] of float32 is 72 elements
    // and 288 bytes.
    if (!count || *count * static_cast<uint64_t>(bytes) > max_tensor_bytes)
      return refused(name + " has a negative or oversized shape");
    if (tensor->buffer() >= buffers) return refused(name + " names a missing buffer");
    const format::Buffer* buffer = model.buffers()->Get(tensor->buffer());
    // Buffer data marks a constant, whose length must match the shape, 288 bytes in the example
    // above. Empty buffers and string tensors, sized 0, skip this test.
    const size_t data = buffer && buffer->data() ? buffer->data()->size() : 0;
    if (data > 0 && bytes > 0 && data != *count * static_cast<uint64_t>(bytes))
      return refused(name + " has constant data of another size than its shape");
  }
  return {};
}

bool is_tensor_index(int32_t index, const format::SubGraph& graph, bool optional_allowed) {
  // -1 stands for an omitted optional operand and is accepted only where optional_allowed is set.
  if (optional_allowed && index == -1) return true;
  return index >= 0 && static_cast<uint32_t>(index) < graph.tensors()->size();
}

base::Status check_tensor_list(const flatbuffers::Vector<int32_t>* list,
                               const format::SubGraph& graph, bool optional_allowed,
                               const std::string& what) {
  // An absent list names nothing and passes.
  if (!list) return {};
  for (const int32_t index : *list)
    if (!is_tensor_index(index, graph, optional_allowed)) return refused(what + " names a missing tensor");
  return {};
}

bool positive(int32_t a, int32_t b) { return a >= 1 && b >= 1; }

// The options an operator divides by: present, of the operator's own kind, and at least 1.
base::Status check_divisors(const format::Operator& op, int8_t code, const std::string& name) {
  const auto fail = [&] { return refused(name + " has a zero or missing stride, filter or block size"); };
  switch (code) {
    case op_conv_2d: {
      const auto* o = op.builtin_options_as_Conv2DOptions();
      if (!o || !positive(o->stride_w(), o->stride_h()) ||
          !positive(o->dilation_w_factor(), o->dilation_h_factor()))
        return fail();
      return {};
    }
    case op_depthwise_conv_2d: {
      const auto* o = op.builtin_options_as_DepthwiseConv2DOptions();
      if (!o || !positive(o->stride_w(), o->stride_h()) ||
          !positive(o->dilation_w_factor(), o->dilation_h_factor()) || o->depth_multiplier() < 0)
        return fail();
      return {};
    }
    case op_average_pool_2d:
    case op_l2_pool_2d:
    case op_max_pool_2d: {
      const auto* o = op.builtin_options_as_Pool2DOptions();
      if (!o || !positive(o->stride_w(), o->stride_h()) ||
          !positive(o->filter_width(), o->filter_height()))
        return fail();
      return {};
    }
    case op_transpose_conv: {
      const auto* o = op.builtin_options_as_TransposeConvOptions();
      if (!o || !positive(o->stride_w(), o->stride_h())) return fail();
      return {};
    }
    case op_space_to_depth: {
      const auto* o = op.builtin_options_as_SpaceToDepthOptions();
      if (!o || o->block_size() < 1) return fail();
      return {};
    }
    case op_depth_to_space: {
      const auto* o = op.builtin_options_as_DepthToSpaceOptions();
      if (!o || o->block_size() < 1) return fail();
      return {};
    }
    // Any other operator code passes untouched.
    default: return {};
  }
}

// The settings of the detection post-process operator: counts of at least 1 and box scales that
// are finite and not zero, all of which it divides by or sizes its work with.
bool post_process_settings_sound(const flexbuffers::Map& settings) {
  for (const char* key : {"max_detections", "max_classes_per_detection", "num_classes"}) {
    const flexbuffers::Reference value = settings[key];
    if (!value.IsInt() && !value.IsUInt()) return false;
    // Each count must be an integer from 1 to the int32 maximum.
    if (value.AsInt64() < 1 || value.AsInt64() > std::numeric_limits<int32_t>::max()) return false;
  }
  const flexbuffers::Reference per_class = settings["detections_per_class"];
  // detections_per_class may be absent, which reads as null; when present, it keeps the same
  // range.
  if (!per_class.IsNull() && (per_class.AsInt64() < 1 ||
                              per_class.AsInt64() > std::numeric_limits<int32_t>::max()))
    return false;
  for (const char* key : {"y_scale", "x_scale", "h_scale", "w_scale", "nms_score_threshold",
                          "nms_iou_threshold"}) {
    const flexbuffers::Reference value = settings[key];
    // The four scales and two thresholds must be finite numbers; only the scales must also be
    // non-zero.
    if (!value.IsNumeric() || !std::isfinite(value.AsDouble())) return false;
  }
  for (const char* key : {"y_scale", "x_scale", "h_scale", "w_scale"})
    if (settings[key].AsDouble() == 0) return false;
  return true;
}

// A custom operator's options: a FlexBuffer that verifies, and for the detection post-process
// operator the settings it reads.
base::Status check_custom_options(const format::Operator& op, const format::OperatorCode& code,
                                  const std::string& name) {
  const auto* options = op.custom_options();
  const bool post_process = code.custom_code() && code.custom_code()->string_view() == detection_post_process;
  // Absent or empty settings pass for any custom operator except the detection post-process one,
  // which is refused.
  if (!options || options->size() == 0) {
    if (post_process) return refused(name + " has no settings");
    return {};
  }
  // The FlexBuffer is verified before GetRoot reads its offsets, so a damaged buffer is refused
  // instead of read.
  if (!flexbuffers::VerifyBuffer(options->data(), options->size()))
    return refused(name + " has settings that do not verify");
  if (post_process) {
    const flexbuffers::Reference root = flexbuffers::GetRoot(options->data(), options->size());
    if (!root.IsMap() || !post_process_settings_sound(root.AsMap()))
      return refused(name + " has unsound detection settings");
  }
  return {};
}

bool has_data(const format::Tensor& tensor, const format::Model& model) {
  // Get does no bounds check here, so this relies on check_tensors having confirmed the buffer
  // index.
  const format::Buffer* buffer = model.buffers()->Get(tensor.buffer());
  return buffer && buffer->data() && buffer->data()->size() > 0;
}

// REQUIRES: the tensors and the subgraph's inputs were checked.
base::Status check_operators(const format::SubGraph& graph, const format::Model& model) {
  // What holds a value before the first operator runs: the inputs, constants and variables.
  std::vector<bool> written(graph.tensors()->size(), false);
  // Operators are taken in listed order, and a tensor counts as written only once an earlier
  // operator lists it as output. If operator 0 reads tensor 5 and only operator 1 writes it,
  // operator 0 is refused.
  for (uint32_t i = 0; i < graph.tensors()->size(); ++i) {
    const format::Tensor& tensor = *graph.tensors()->Get(i);
    written[i] = has_data(tensor, model) || tensor.is_variable();
  }
  // Subgraph inputs were checked as tensor indices, with -1 not allowed, before this runs.
  for (const int32_t input : *graph.inputs()) written[static_cast<uint32_t>(input)] = true;

  const uint32_t codes = model.operator_codes() ? model.operator_codes()->size() : 0;
  for (uint32_t index = 0; graph.operators() && index < graph.operators()->size(); ++index) {
    const format::Operator& op = *graph.operators()->Get(index);
    const std::string name = "operator " + std::to_string(index);
    // opcode_index is unsigned, so one comparison rules out every index past the code table;
    // passing it also means operator_codes exists.
    if (op.opcode_index() >= codes) return refused(name + " names a missing operator code");
    if (auto s = check_tensor_list(op.inputs(), graph, true, name); !s) return s;
    if (auto s = check_tensor_list(op.outputs(), graph, false, name); !s) return s;
    if (auto s = check_tensor_list(op.intermediates(), graph, false, name); !s) return s;
    // Outputs are marked only after the inputs are tested, so an operator reading its own output
    // is refused unless that tensor already held a value.
    if (op.inputs()) {
      for (const int32_t input : *op.inputs())
        if (input != -1 && !written[static_cast<uint32_t>(input)])
          return refused(name + " reads a tensor that holds no value");
    }
    if (op.outputs()) {
      for (const int32_t output : *op.outputs()) written[static_cast<uint32_t>(output)] = true;
    }
    const format::OperatorCode& code = *model.operator_codes()->Get(op.opcode_index());
    if (auto s = check_divisors(op, code.builtin_code(), name); !s) return s;
    if (auto s = check_custom_options(op, code, name); !s) return s;
  }
  // Every subgraph output must be given a value by an input, a constant, a variable or some
  // operator.
  for (const int32_t output : *graph.outputs())
    if (!written[static_cast<uint32_t>(output)]) return refused("an output that holds no value");
  return {};
}

base::Status check_graph(const format::SubGraph& graph, const format::Model& model) {
  // These lists are dereferenced later without null checks, so a missing one is refused first.
  if (!graph.tensors() || !graph.inputs() || !graph.outputs())
    return refused("a subgraph has no tensors, inputs or outputs");
  // The order matters: check_operators indexes buffers and its written list by tensor and input
  // index unchecked, relying on the checks before it.
  if (auto s = check_tensors(graph, model); !s) return s;
  if (auto s = check_tensor_list(graph.inputs(), graph, false, "a subgraph input"); !s) return s;
  if (auto s = check_tensor_list(graph.outputs(), graph, false, "a subgraph output"); !s) return s;
  return check_operators(graph, model);
}

bool matches(const format::Tensor& tensor, const TensorSignature& expected) {
  bool type_ok = false;
  // Any listed type is enough; an empty types list matches nothing.
  for (const ElementType type : expected.types) type_ok = type_ok || type == element_type(tensor.type());
  if (!type_ok) return false;
  if (expected.shape) {
    if (!tensor.shape()) return false;
    const std::vector<int> shape(tensor.shape()->begin(), tensor.shape()->end());
    if (shape != *expected.shape) return false;
  }
  // When the signature sets an element count, the tensor's count must equal it; a negative or
  // oversized shape fails.
  return !expected.element_count || element_count(tensor) == expected.element_count;
}

base::Status check_list(const flatbuffers::Vector<int32_t>& indices, const format::SubGraph& graph,
                        const std::vector<TensorSignature>& expected, bool more_allowed,
                        const std::string& what) {
  // For example, 3 outputs against 2 expected pass when more are allowed, and only the first 2 are
  // compared; 1 output against 2 always fails.
  if (indices.size() < expected.size() || (!more_allowed && indices.size() != expected.size()))
    return mismatch(std::to_string(indices.size()) + " " + what + "s, " +
                    std::to_string(expected.size()) + " expected");
  for (size_t i = 0; i < expected.size(); ++i) {
    const format::Tensor& tensor = *graph.tensors()->Get(static_cast<uint32_t>(indices[static_cast<uint32_t>(i)]));
    if (!matches(tensor, expected[i])) return mismatch(what + " " + std::to_string(i));
  }
  return {};
}

}  // namespace

base::Status check_model(std::span<const uint8_t> bytes, const ModelSignature& signature) {
  flatbuffers::Verifier verifier(bytes.data(), bytes.size());
  // The verifier bounds every offset first, and GetRoot and the accessors below rely on that.
  if (!verifier.VerifyBuffer<format::Model>(nullptr))
    return refused("its structure does not verify");
  const format::Model& model = *flatbuffers::GetRoot<format::Model>(bytes.data());
  if (model.version() != schema_version)
    return refused("schema version " + std::to_string(model.version()));
  if (!model.subgraphs() || model.subgraphs()->size() == 0 || !model.buffers())
    return refused("it has no subgraph or no buffer list");
  // Every subgraph gets the structural checks, but only subgraph 0 is matched against the
  // signature.
  for (const format::SubGraph* graph : *model.subgraphs())
    if (auto s = check_graph(*graph, model); !s) return s;
  const format::SubGraph& main = *model.subgraphs()->Get(0);
  // The input count must match the signature exactly; the output count must match only when
  // more_outputs_allowed is false.
  if (auto s = check_list(*main.inputs(), main, signature.inputs, false, "input"); !s) return s;
  return check_list(*main.outputs(), main, signature.outputs, signature.more_outputs_allowed,
                    "output");
}

}  // namespace plat::tflite::detail

#pragma once
// What the code that runs a model reads from it: the element types and shapes of its inputs and
// outputs. A model file is checked against its signature before an interpreter is made from it,
// so that a model whose tensors differ is refused instead of being read out of bounds. Plain
// values; safe to copy between threads.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace plat::tflite {

enum class ElementType { float32, uint8, other };

struct TensorSignature {
  static TensorSignature of_types(std::vector<ElementType> types) { return {std::move(types), {}, {}}; }
  static TensorSignature shaped(std::vector<ElementType> types, std::vector<int> shape) {
    return {std::move(types), std::move(shape), {}};
  }
  static TensorSignature counted(std::vector<ElementType> types, size_t count) {
    return {std::move(types), {}, count};
  }

  // The element types accepted (one of them).
  std::vector<ElementType> types;
  // The exact shape, when the code reads one.
  std::optional<std::vector<int>> shape;
  // The number of elements, when the code reads that many.
  std::optional<size_t> element_count;
};

struct ModelSignature {
  std::vector<TensorSignature> inputs;
  // The first outputs; the model has exactly these unless `more_outputs_allowed`.
  std::vector<TensorSignature> outputs;
  bool more_outputs_allowed = false;
};

}  // namespace plat::tflite

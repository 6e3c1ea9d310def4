#pragma once
// Checks the bytes of a TensorFlow Lite model file before the TensorFlow Lite library reads them,
// since the library trusts its input: the FlatBuffers verifier of the model format (every offset,
// vector and string inside the buffer), then the references between the model's parts (operator
// codes, tensors, buffers), the constant data against the tensors' sizes, the parameters of the
// operators that divide by them (strides, dilations, filter and block sizes) and the input and
// output tensors against the signature the caller reads. Pure function; thread-safe.

#include <cstdint>
#include <span>

#include <plat/base/status.h>
#include <plat/tflite/model_signature.h>

namespace plat::tflite::detail {

// A `base::code::not_found` error in the tflite domain naming the first fault found.
base::Status check_model(std::span<const uint8_t> bytes, const ModelSignature& signature);

}  // namespace plat::tflite::detail

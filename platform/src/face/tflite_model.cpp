/*
 * Loads a TensorFlow Lite model that has one float input of a given shape and float outputs of
 * given element counts, and rejects any model whose tensors differ. It gives raw pointers to the
 * input and output buffers around run. Errors are reported in the plat.face domain: a missing file
 * as not_found, mismatched tensors as unsupported, and other load failures as invalid_state.
 */
#include "face/tflite_model.h"

#include <filesystem>

namespace plat::face {

base::Error face_error(int code, std::string description) {
  return base::Error("plat.face", code, std::move(description));
}

namespace {

bool is_float_tensor_of(const tflite::Tensor& tensor, const std::vector<int>& shape) {
  return tensor.type() == tflite::ElementType::float32 && tensor.shape() == shape;
}

}  // namespace

base::Result<std::unique_ptr<TfLiteModelRunner>> TfLiteModelRunner::load(
    const std::string& path, const std::vector<int>& input_shape,
    const std::vector<size_t>& output_sizes) {
  const std::string name = std::filesystem::path(path).filename().string();
  std::error_code ignored;
  // With the error_code overload, a filesystem error gives false instead of throwing, so it is
  // reported as a missing model.
  if (!std::filesystem::is_regular_file(path, ignored))
    return face_error(base::code::not_found, "the face model " + path + " is missing");
  tflite::ModelSignature signature;
  signature.inputs.push_back(tflite::TensorSignature::shaped({tflite::ElementType::float32}, input_shape));
  for (const size_t size : output_sizes)
    signature.outputs.push_back(tflite::TensorSignature::counted({tflite::ElementType::float32}, size));
  const std::string unexpected = "unexpected tensors in the face model " + name;
  auto loaded = tflite::Interpreter::load(path, 1, signature);
  if (!loaded && loaded.error().code == base::code::not_found)
    return face_error(base::code::not_found, "cannot load the face model " + path);
  if (!loaded && loaded.error().code == base::code::unsupported)
    return face_error(base::code::unsupported, unexpected);
  if (!loaded)
    return face_error(base::code::invalid_state, "cannot prepare the face model " + name);
  // The shapes as the library computed them, which the outputs are read with.
  const tflite::Interpreter& interpreter = **loaded;
  // Checked again after loading, against the exact input shape rather than only the signature.
  if (interpreter.input_count() != 1 || !is_float_tensor_of(interpreter.input(0), input_shape))
    return face_error(base::code::unsupported, unexpected);
  // The number of outputs must match exactly; an extra output is rejected too.
  if (interpreter.output_count() != static_cast<int>(output_sizes.size()))
    return face_error(base::code::unsupported, unexpected);
  for (size_t i = 0; i < output_sizes.size(); ++i) {
    const tflite::Tensor out = interpreter.output(static_cast<int>(i));
    // Compared in bytes. For example, the detector's regressors must be 896 x 16 floats, which is
    // 57344 bytes.
    if (out.type() != tflite::ElementType::float32 || out.byte_size() != output_sizes[i] * sizeof(float))
      return face_error(base::code::unsupported, unexpected);
  }
  return std::unique_ptr<TfLiteModelRunner>(new TfLiteModelRunner(name, std::move(*loaded)));
}

float* TfLiteModelRunner::input() { return static_cast<float*>(interpreter_->input(0).data()); }

base::Status TfLiteModelRunner::run() {
  // A failed invoke becomes invalid_state, naming the file, and leaves the output buffers unread
  // by this method.
  if (!interpreter_->invoke())
    return face_error(base::code::invalid_state, "the face model " + name_ + " failed to run");
  return {};
}

const float* TfLiteModelRunner::output(int index) const {
  return static_cast<const float*>(interpreter_->output(index).data());
}

}  // namespace plat::face

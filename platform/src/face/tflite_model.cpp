#include "face/tflite_model.h"

#include <filesystem>

#include <tensorflow/lite/c/c_api.h>

namespace plat::face {

base::Error face_error(int code, std::string description) {
  return base::Error("plat.face", code, std::move(description));
}

namespace {

bool is_float_tensor_of(const TfLiteTensor* tensor, const std::vector<int>& shape) {
  if (tensor == nullptr || TfLiteTensorType(tensor) != kTfLiteFloat32) return false;
  if (TfLiteTensorNumDims(tensor) != static_cast<int>(shape.size())) return false;
  for (size_t d = 0; d < shape.size(); ++d)
    if (TfLiteTensorDim(tensor, static_cast<int>(d)) != shape[d]) return false;
  return true;
}

}  // namespace

base::Result<std::unique_ptr<TfLiteModelRunner>> TfLiteModelRunner::load(
    const std::string& path, const std::vector<int>& input_shape,
    const std::vector<size_t>& output_sizes) {
  std::unique_ptr<TfLiteModelRunner> runner(new TfLiteModelRunner);
  runner->name_ = std::filesystem::path(path).filename().string();
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(path, ignored))
    return face_error(base::code::not_found, "the face model " + path + " is missing");
  runner->model_ = TfLiteModelCreateFromFile(path.c_str());
  if (runner->model_ == nullptr)
    return face_error(base::code::not_found, "cannot load the face model " + path);

  TfLiteInterpreterOptions* options = TfLiteInterpreterOptionsCreate();
  TfLiteInterpreterOptionsSetNumThreads(options, 1);
  runner->interpreter_ = TfLiteInterpreterCreate(runner->model_, options);
  TfLiteInterpreterOptionsDelete(options);
  if (runner->interpreter_ == nullptr ||
      TfLiteInterpreterAllocateTensors(runner->interpreter_) != kTfLiteOk)
    return face_error(base::code::invalid_state, "cannot prepare the face model " + runner->name_);

  const std::string unexpected = "unexpected tensors in the face model " + runner->name_;
  if (TfLiteInterpreterGetInputTensorCount(runner->interpreter_) != 1)
    return face_error(base::code::unsupported, unexpected);
  if (!is_float_tensor_of(TfLiteInterpreterGetInputTensor(runner->interpreter_, 0), input_shape))
    return face_error(base::code::unsupported, unexpected);
  if (TfLiteInterpreterGetOutputTensorCount(runner->interpreter_) !=
      static_cast<int32_t>(output_sizes.size()))
    return face_error(base::code::unsupported, unexpected);
  for (size_t i = 0; i < output_sizes.size(); ++i) {
    const TfLiteTensor* out = TfLiteInterpreterGetOutputTensor(runner->interpreter_, int32_t(i));
    if (TfLiteTensorType(out) != kTfLiteFloat32 ||
        TfLiteTensorByteSize(out) != output_sizes[i] * sizeof(float))
      return face_error(base::code::unsupported, unexpected);
  }
  return runner;
}

TfLiteModelRunner::~TfLiteModelRunner() {
  if (interpreter_ != nullptr) TfLiteInterpreterDelete(interpreter_);
  if (model_ != nullptr) TfLiteModelDelete(model_);
}

float* TfLiteModelRunner::input() {
  return static_cast<float*>(TfLiteTensorData(TfLiteInterpreterGetInputTensor(interpreter_, 0)));
}

base::Result<bool> TfLiteModelRunner::run() {
  if (TfLiteInterpreterInvoke(interpreter_) != kTfLiteOk)
    return face_error(base::code::invalid_state, "the face model " + name_ + " failed to run");
  return true;
}

const float* TfLiteModelRunner::output(int index) const {
  return static_cast<const float*>(
      TfLiteTensorData(TfLiteInterpreterGetOutputTensor(interpreter_, index)));
}

}  // namespace plat::face

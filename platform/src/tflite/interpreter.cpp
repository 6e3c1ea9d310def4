/*
 * Wraps the TensorFlow Lite C API. load reads a model file, checks it with check_model, then
 * creates the model, options and interpreter and allocates tensors, returning an error at the
 * first step that fails. Runtime messages arrive through report into reported_. failure turns
 * those messages, or a fallback text when there are none, into the returned error and clears them.
 * Tensor gives a typed view of a runtime tensor.
 */
#include <plat/tflite/interpreter.h>

#include <cstdio>

#include <tensorflow/lite/c/c_api.h>

#include <plat/fs/files.h>

#include "tflite/model_check.h"
#include "tflite/sim_state.h"

namespace plat::tflite {
namespace {

struct OptionsDeleter {
  void operator()(TfLiteInterpreterOptions* options) const {
    TfLiteInterpreterOptionsDelete(options);
  }
};
using OptionsPtr = std::unique_ptr<TfLiteInterpreterOptions, OptionsDeleter>;

OptionsPtr create_options() {
  // When sim_state reports a staged failure, no options are made and load takes its error path.
  if (sim_state::take_options_creation_failure()) return nullptr;
  return OptionsPtr(TfLiteInterpreterOptionsCreate());
}

}  // namespace

ElementType Tensor::type() const {
  switch (TfLiteTensorType(tensor_)) {
    case kTfLiteFloat32: return ElementType::float32;
    case kTfLiteUInt8: return ElementType::uint8;
    default: return ElementType::other;
  }
}

std::vector<int> Tensor::shape() const {
  std::vector<int> dims(static_cast<size_t>(TfLiteTensorNumDims(tensor_)));
  for (size_t d = 0; d < dims.size(); ++d) {
    dims[d] = TfLiteTensorDim(tensor_, static_cast<int32_t>(d));
  }
  return dims;
}

size_t Tensor::byte_size() const { return TfLiteTensorByteSize(tensor_); }

void* Tensor::data() const { return TfLiteTensorData(tensor_); }

void Interpreter::ModelDeleter::operator()(TfLiteModel* model) const { TfLiteModelDelete(model); }

void Interpreter::InterpreterDeleter::operator()(TfLiteInterpreter* interpreter) const {
  TfLiteInterpreterDelete(interpreter);
}

base::Result<std::unique_ptr<Interpreter>> Interpreter::load(const std::string& path,
                                                             int thread_count,
                                                             const ModelSignature& signature) {
  std::unique_ptr<Interpreter> owner(new Interpreter);
  auto bytes = fs::read_regular_file(path, max_file_bytes);
  if (!bytes) {
    return base::Error(error_domain, base::code::not_found,
                       "the model file " + path + " cannot be read: " + bytes.error().description);
  }
  // The model points into bytes_ rather than copying them, so the bytes are kept in the same
  // object as model_.
  owner->bytes_ = std::move(*bytes);
  // The bytes are checked before TfLiteModelCreate sees them; a refused file keeps the checker's
  // own code and text.
  if (auto checked = detail::check_model(owner->bytes_.bytes(), signature); !checked) {
    return base::Error(error_domain, checked.error().code,
                       path + ": " + checked.error().description);
  }
  owner->model_.reset(TfLiteModelCreate(owner->bytes_.data(), owner->bytes_.size()));
  if (!owner->model_) {
    return owner->failure(base::code::not_found, "the model file " + path + " is not a valid model");
  }
  OptionsPtr options = create_options();
  if (!options) {
    return owner->failure(base::code::invalid_state, "the interpreter options could not be made");
  }
  TfLiteInterpreterOptionsSetNumThreads(options.get(), thread_count);
  // owner is the reporter's context, so messages during creation and allocation land in its
  // reported_.
  TfLiteInterpreterOptionsSetErrorReporter(options.get(), &Interpreter::report, owner.get());
  owner->interpreter_.reset(TfLiteInterpreterCreate(owner->model_.get(), options.get()));
  // The options can be freed once the interpreter exists, since the interpreter does not keep
  // them.
  options.reset();
  if (!owner->interpreter_) {
    return owner->failure(base::code::invalid_state,
                          "the interpreter could not be made from the model");
  }
  if (TfLiteInterpreterAllocateTensors(owner->interpreter_.get()) != kTfLiteOk) {
    return owner->failure(base::code::invalid_state, "the model's tensors could not be allocated");
  }
  // Messages from a successful load are dropped, so they cannot stand in for the text of a later
  // failure.
  owner->reported_.clear();
  return owner;
}

Interpreter::~Interpreter() = default;

void Interpreter::report(void* interpreter, const char* format, va_list args) {
  char line[512];
  // Longer messages are cut to 511 characters; several messages are joined with semicolons.
  std::vsnprintf(line, sizeof line, format, args);
  std::string& reported = static_cast<Interpreter*>(interpreter)->reported_;
  if (!reported.empty()) reported += "; ";
  reported += line;
}

base::Error Interpreter::failure(int code, const std::string& fallback) {
  std::string text = reported_.empty() ? fallback : reported_;
  reported_.clear();
  return base::Error(error_domain, code, std::move(text));
}

int Interpreter::input_count() const {
  return TfLiteInterpreterGetInputTensorCount(interpreter_.get());
}

int Interpreter::output_count() const {
  return TfLiteInterpreterGetOutputTensorCount(interpreter_.get());
}

Tensor Interpreter::input(int index) const {
  return Tensor(TfLiteInterpreterGetInputTensor(interpreter_.get(), index));
}

Tensor Interpreter::output(int index) const {
  return Tensor(TfLiteInterpreterGetOutputTensor(interpreter_.get(), index));
}

base::Status Interpreter::copy_to_input(int index, std::span<const uint8_t> bytes) {
  TfLiteTensor* tensor = TfLiteInterpreterGetInputTensor(interpreter_.get(), index);
  // The copy fails unless the span's size equals the tensor's byte size; a 1x224x224x3 uint8 input
  // takes 150528 bytes.
  if (TfLiteTensorCopyFromBuffer(tensor, bytes.data(), bytes.size()) != kTfLiteOk) {
    return failure(base::code::invalid_argument,
                   "the input takes " + std::to_string(TfLiteTensorByteSize(tensor)) +
                       " bytes, the frame gives " + std::to_string(bytes.size()));
  }
  return {};
}

base::Status Interpreter::invoke() {
  if (TfLiteInterpreterInvoke(interpreter_.get()) != kTfLiteOk) {
    return failure(base::code::invalid_state, "the model could not run");
  }
  return {};
}

}  // namespace plat::tflite

#pragma once
// A TensorFlow Lite model loaded from a file together with the interpreter that runs it, owned
// for their whole life: `load` reads the file (a regular file, not through a symbolic link, of a
// bounded size), checks its bytes and its input and output tensors against the caller's
// signature before the library sees them, creates the model from those bytes, the interpreter options with the
// thread count and this object's error reporter, the interpreter (no delegate), deletes the
// options and allocates the tensors; destruction deletes the interpreter, then the model.
// Whatever the library reports through the error reporter while a call fails becomes the
// description of that call's error.
//
// Threads: not thread-safe; the owner uses it from one thread or queue at a time (runs must not
// overlap). Writes no console lines.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <plat/base/data.h>
#include <plat/base/error.h>
#include <plat/base/status.h>
#include <plat/tflite/model_signature.h>

struct TfLiteInterpreter;
struct TfLiteModel;
struct TfLiteTensor;

namespace plat::tflite {

inline constexpr const char* error_domain = "plat.tflite";

// A view of one tensor of an interpreter; valid while the interpreter lives. Its data may move
// when the interpreter runs: read `data` again after each `invoke`.
class Tensor {
 public:
  ElementType type() const;
  std::vector<int> shape() const;
  size_t byte_size() const;
  void* data() const;

 private:
  friend class Interpreter;
  explicit Tensor(const TfLiteTensor* tensor) : tensor_(tensor) {}

  const TfLiteTensor* tensor_;
};

class Interpreter {
 public:
  // The largest model file read.
  static constexpr size_t max_file_bytes = size_t{64} << 20;

  // Fails with `base::code::not_found` when the file is missing, is not a regular file, is a
  // symbolic link, is larger than `max_file_bytes` or does not hold a sound model; with
  // `base::code::unsupported` when its tensors do not match `signature`; and with
  // `base::code::invalid_state` when the interpreter cannot be made or its tensors cannot be
  // allocated. REQUIRES: thread_count >= 1.
  static base::Result<std::unique_ptr<Interpreter>> load(const std::string& path,
                                                         int thread_count,
                                                         const ModelSignature& signature);
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  int input_count() const;
  int output_count() const;
  // REQUIRES: index < input_count() (output_count()).
  Tensor input(int index) const;
  Tensor output(int index) const;
  // Copies `bytes` into input `index`. Fails with `base::code::invalid_argument` when their size
  // is not the input's byte size. REQUIRES: index < input_count().
  base::Status copy_to_input(int index, std::span<const uint8_t> bytes);
  // Runs the model on the inputs as filled. Fails with `base::code::invalid_state`.
  base::Status invoke();

 private:
  Interpreter() = default;
  static void report(void* interpreter, const char* format, va_list args);
  // The failure of a library call: what the library reported since the last failure, or
  // `fallback` when it reported nothing.
  base::Error failure(int code, const std::string& fallback);

  struct ModelDeleter {
    void operator()(TfLiteModel* model) const;
  };
  struct InterpreterDeleter {
    void operator()(TfLiteInterpreter* interpreter) const;
  };

  // Declared in this order so that the interpreter goes before its model, and the model before
  // the bytes it reads.
  base::Data bytes_;
  std::unique_ptr<TfLiteModel, ModelDeleter> model_;
  std::unique_ptr<TfLiteInterpreter, InterpreterDeleter> interpreter_;
  std::string reported_;
};

}  // namespace plat::tflite

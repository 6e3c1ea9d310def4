#pragma once
// One face model on its TensorFlow Lite interpreter, run on one thread: a second interpreter
// thread made the face models slower, not faster, on a machine busy with other work (the landmark
// model took 28 to 30 ms a run instead of 11, the detection model up to 29 ms instead of 7).
// Checks the model's tensors once and gives float access to them. Not thread-safe: the owner calls it from
// one queue at a time.

#include <memory>
#include <string>
#include <vector>

#include <plat/base/error.h>
#include <plat/base/status.h>
#include <plat/tflite/interpreter.h>

namespace plat::face {

class TfLiteModelRunner {
 public:
  // Loads the model file, allocates its tensors and checks that the model has one float input
  // of `input_shape` and, for each entry of `output_sizes`, a float output of that many values.
  static base::Result<std::unique_ptr<TfLiteModelRunner>> load(
      const std::string& path, const std::vector<int>& input_shape,
      const std::vector<size_t>& output_sizes);

  // The input tensor's values, to be filled before `run`. Valid until the next `run`: running
  // may move the interpreter's tensors.
  float* input();
  // Runs the model. REQUIRES: the input was filled.
  base::Status run();
  // Output `index` after a successful `run`.
  const float* output(int index) const;

 private:
  TfLiteModelRunner(std::string name, std::unique_ptr<tflite::Interpreter> interpreter)
      : name_(std::move(name)), interpreter_(std::move(interpreter)) {}

  std::string name_;
  std::unique_ptr<tflite::Interpreter> interpreter_;
};

// An error of the face detector's domain.
base::Error face_error(int code, std::string description);

}  // namespace plat::face

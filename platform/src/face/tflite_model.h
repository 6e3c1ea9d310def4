#pragma once
// One TensorFlow Lite model with its interpreter, run on one thread (a second interpreter thread
// made the face models slower, not faster, on a machine busy with other work). Not thread-safe:
// the owner calls it from one queue at a time.

#include <memory>
#include <string>
#include <vector>

#include <plat/base/error.h>

struct TfLiteModel;
struct TfLiteInterpreter;

namespace plat::face {

class TfLiteModelRunner {
 public:
  // Loads the model file, allocates its tensors and checks that the model has one float input
  // of `input_shape` and, for each entry of `output_sizes`, a float output of that many values.
  static base::Result<std::unique_ptr<TfLiteModelRunner>> load(
      const std::string& path, const std::vector<int>& input_shape,
      const std::vector<size_t>& output_sizes);

  ~TfLiteModelRunner();
  TfLiteModelRunner(const TfLiteModelRunner&) = delete;
  TfLiteModelRunner& operator=(const TfLiteModelRunner&) = delete;

  // The input tensor's values, to be filled before `run`. Valid until the next `run`: running
  // may move the interpreter's tensors.
  float* input();
  // Runs the model. REQUIRES: the input was filled.
  base::Result<bool> run();
  // Output `index` after a successful `run`.
  const float* output(int index) const;

 private:
  TfLiteModelRunner() = default;

  std::string name_;
  TfLiteModel* model_ = nullptr;
  TfLiteInterpreter* interpreter_ = nullptr;
};

// An error of the face detector's domain.
base::Error face_error(int code, std::string description);

}  // namespace plat::face

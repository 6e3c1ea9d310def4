#pragma once
// The real face detector: the face detection and face landmark models on TensorFlow Lite
// (face_analyzer.h), fed with the frame turned upright.
//
// Queues: `make` and `process` from any thread. The models are loaded on first use and run only
// on the detector's serial queue; answers arrive on the main queue in submission order (see
// detector.h). Contours and landmark points are not produced; eye-open probabilities only with
// classification `all`. Frames of every pixel format are read (32-bit and 420f).

#include <memory>
#include <string>

#include "plat/dispatch/queue.h"
#include "plat/face/detector.h"

namespace plat::face {

class FaceAnalyzer;

class LandmarkDetector final : public Detector,
                               public std::enable_shared_from_this<LandmarkDetector> {
 public:
  // The models come from `model_dir` (the installed models by default). A directory without
  // them gives a detector whose every answer is the loading error.
  static std::shared_ptr<LandmarkDetector> make(const Options& options,
                                                std::string model_dir = default_model_dir());
  static std::string default_model_dir();

  ~LandmarkDetector() override;

  void process(Input input, Completion completion) override;

  struct Passkey {
   private:
    Passkey() = default;
    friend class LandmarkDetector;
  };
  LandmarkDetector(Passkey, const Options& options, std::string model_dir);

 private:
  // On `queue_`.
  Answer answer(const Input& input);

  const Options options_;
  const std::string model_dir_;
  const dispatch::QueueRef queue_;
  // Touched only on `queue_`.
  std::unique_ptr<FaceAnalyzer> analyzer_;
  std::optional<base::Error> load_error_;
};

}  // namespace plat::face

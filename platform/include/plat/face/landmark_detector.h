#pragma once
// The real face detector: the face detection and face landmark models on TensorFlow Lite
// (face_analyzer.h), fed with the frame turned upright.
//
// Queues: `make` and `process` from any thread. The models are loaded on first use and run only
// on the detector's serial queue ("face detector"); answers arrive on the main queue in
// submission order (see detector.h).
//
// Options: `min_face_size` and `classification` (eye-open probabilities only with `all`) take
// effect; the performance mode and the tracking option change nothing, and no landmark or contour
// points are produced. Frames of every pixel format are read (the 32-bit ones and 420f of even
// size). Faces down to about 0.12 of the upright frame's shorter side are found; in an oblong
// frame, faces smaller than about a tenth of its longer side are sought only when the frame shows
// no larger face (see FaceAnalyzer::analyze).
//
// Frames are taken as a video: each face is followed from the previous frame's mesh, and the
// detection model runs only on the first frame, when a face is lost, when the frame's size or
// orientation changes, and every FaceAnalyzer::frames_between_detections frames (so a face that
// comes in is found within that many frames).
//
// Cost: a frame whose faces are followed runs the face landmark model once per face; a frame that
// runs detection also runs the detection model once (or, when that finds no face in an oblong
// frame, once more per small-face pass, two for 16:9), plus, per face it finds that was not
// followed, the detection model twice on the face's square (the upright check) and the landmark
// model two to six times (until its crop settles). The landmark model is most of it: about
// 11 ms a run on one core of the development machine, of which TensorFlow Lite 2.2 spends the
// largest share in its plain (unvectorised on x86) depthwise convolution; a second interpreter
// thread made both models slower there (tflite_model.h). bench/face_detector_bench.cpp measures a
// video of 1280 x 720 frames with a face beside a plain frame copy, the lag of answers to a
// 30 fps feed, and single frames with a face, without one and with a face only the small-face
// passes find.
//
// Backlog: every submitted frame is analysed; none is dropped or answered early. A caller that
// submits frames faster than they are analysed (a slower machine, or a run of frames whose face
// only the small-face passes find) sees answers come later and later, and the waiting frames are
// held in the queue. Answering a waiting frame without analysing it is not an option: an error or
// an empty answer reads as "no face" to the face adapter, which would report an invalid frame to
// the host and count a no-face sample against a recording. Callers that must bound the backlog
// submit the next frame only after the previous answer.

#include <memory>
#include <string>

#include <plat/dispatch/queue.h>
#include <plat/face/detector.h>
#include <plat/gfx/orientation.h>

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
  gfx::Orientation followed_orientation_ = gfx::Orientation::up;
};

}  // namespace plat::face

/*
 * Adapts the face analyzer to the platform's detector interface: each frame is handled on a
 * private serial queue, and its answer is handed back on the main queue. process captures a shared
 * pointer to the detector, so the detector lives until the work runs. answer loads the analyzer on
 * the first frame, turns the frame upright and analyzes it. It then maps each face back to the
 * stored frame's coordinates, with angles and, when asked, eye-open probabilities. A failed load
 * is kept and returned for every later frame without another attempt.
 */
#include <plat/face/landmark_detector.h>

#include <plat/dispatch/main_loop.h>
#include <plat/face/face_analyzer.h>
#include <plat/fs/library_data.h>
#include <plat/gfx/upright_pixels.h>

#include "face/tflite_model.h"
#include "face/upright_picture.h"

namespace plat::face {

std::string LandmarkDetector::default_model_dir() { return fs::library_data::models_directory(); }

std::shared_ptr<LandmarkDetector> LandmarkDetector::make(const Options& options,
                                                         std::string model_dir) {
  return std::make_shared<LandmarkDetector>(Passkey{}, options, std::move(model_dir));
}

LandmarkDetector::LandmarkDetector(Passkey, const Options& options, std::string model_dir)
    : options_(options),
      model_dir_(std::move(model_dir)),
      queue_(dispatch::Queue::serial("face detector")) {}

LandmarkDetector::~LandmarkDetector() = default;

void LandmarkDetector::process(Input input, Completion completion) {
  // The serial queue runs frames one after another, so the analyzer and the followed orientation
  // are never used from two frames at once.
  queue_->async([self = shared_from_this(), input = std::move(input),
                 completion = std::move(completion)]() mutable {
    Answer answer;
    try {
      answer = self->answer(input);
    } catch (const cv::Exception& e) {
      answer = Answer::failure(face_error(base::code::invalid_argument,
                                          std::string("the frame cannot be read: ") + e.what()));
    }
    // The completion always runs on the main queue, whether faces were found or an error was
    // returned.
    dispatch::Queue::main()->async(
        [completion = std::move(completion), answer = std::move(answer)]() mutable {
          completion(std::move(answer.faces), std::move(answer.error));
        });
  });
}

Answer LandmarkDetector::answer(const Input& input) {
  const std::shared_ptr<gfx::PixelBuffer> image =
      input.buffer ? input.buffer->image_buffer() : nullptr;
  if (!image) return Answer::failure(face_error(base::code::invalid_argument, "the frame has no image"));

  // Tried only while there is neither an analyzer nor a stored error, so loading happens at most
  // once.
  if (!analyzer_ && !load_error_) {
    auto loaded = FaceAnalyzer::load(model_dir_, options_.min_face_size);
    if (loaded) analyzer_ = std::move(*loaded);
    else load_error_ = loaded.error();
  }
  if (load_error_) return Answer::failure(*load_error_);

  auto stored = bgr_copy(*image);
  if (!stored) return Answer::failure(stored.error());
  const cv::Mat upright = gfx::upright_pixels(*stored, input.orientation);
  // Faces are followed from frame to frame only while the frames keep their orientation.
  if (input.orientation != followed_orientation_) analyzer_->forget_faces();
  followed_orientation_ = input.orientation;
  auto measured = analyzer_->analyze_frame(upright);
  if (!measured) return Answer::failure(measured.error());

  const geo::Size stored_size{double(stored->cols), double(stored->rows)};
  const bool classify = options_.classification == ClassificationMode::all;
  std::vector<Face> faces;
  for (const MeasuredFace& m : *measured) {
    Face face;
    // The analyzer measured in upright pixels, so each frame is mapped back to the stored
    // picture's orientation and size.
    face.frame = to_stored(m.frame, stored_size, input.orientation);
    face.euler_x = m.angles.pitch;
    face.euler_y = m.angles.yaw;
    face.euler_z = m.angles.roll;
    if (classify) {
      face.left_eye_open = eye_open_probability(m.left_eye_aperture);
      face.right_eye_open = eye_open_probability(m.right_eye_aperture);
    }
    faces.push_back(std::move(face));
  }
  return Answer::found(std::move(faces));
}

}  // namespace plat::face

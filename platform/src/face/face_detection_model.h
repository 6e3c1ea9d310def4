#pragma once
// The short-range face detection model: finds face boxes and six key points (right eye, left
// eye, nose tip, mouth centre, right ear, left ear; "right" is the person's own right) in an
// upright picture. Not thread-safe: one queue at a time.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "face/tflite_model.h"

namespace plat::face {

struct FaceCandidate {
  cv::Rect2f box;  // picture pixels
  std::array<cv::Point2f, 6> keypoints;
  float score = 0;
};

enum FaceKeypoint { right_eye = 0, left_eye = 1, nose_tip = 2, mouth_centre = 3 };

class FaceDetectionModel {
 public:
  static base::Result<std::unique_ptr<FaceDetectionModel>> load(const std::string& path);

  // Faces of the 8-bit BGR picture, strongest first, after weighted non-maximum suppression.
  // The model sees the whole picture letterboxed to a square, which finds faces down to about a
  // tenth of the picture's longer side. Only when that pass finds no face at least `min_width`
  // pixels wide, and the picture is oblong, does the model also see overlapping squares of the
  // shorter side's size along the longer side, which find faces down to about a tenth of the
  // shorter side. So a frame that shows a face to the whole-picture pass costs one pass, and
  // faces too small for that pass are sought only in frames where it found none (beside a face
  // it found they would be the smaller ones). Pictures more oblong than about 4.5 : 1 get no
  // squares (see square_regions), so any picture costs at most 1 + max_square_passes passes.
  base::Result<std::vector<FaceCandidate>> detect(const cv::Mat& bgr, double min_width);

  // The score of the strongest face in a picture of `input_side` square pixels, 0..1: how much
  // the model takes the picture for a face as it lies.
  static constexpr int input_side = 128;
  base::Result<float> best_score(const cv::Mat& square);

  // How many pictures the model has seen so far.
  int passes() const { return passes_; }

 private:
  explicit FaceDetectionModel(std::unique_ptr<TfLiteModelRunner> runner);
  // Runs the model on an 8-bit BGR picture of `input_side` square pixels.
  base::Status run(const cv::Mat& square);
  // Adds the faces the model finds in `region` of the picture.
  base::Result<bool> detect_in(const cv::Mat& bgr, const cv::Rect& region, bool whole,
                               std::vector<FaceCandidate>& found);

  std::unique_ptr<TfLiteModelRunner> runner_;
  std::vector<cv::Point2f> anchors_;  // centres, in units of the model input
  int passes_ = 0;
};

// Anchors of the short-range model: strides 8, 16, 16, 16 over a 128-pixel input, two anchors
// per layer and cell, layers of one stride sharing the cells (16x16x2 + 8x8x6 = 896).
std::vector<cv::Point2f> short_range_anchors();

// Square regions of side min(width, height) along the longer side of a picture, first and last
// at the ends, overlapping enough that every face too small for the whole-picture pass lies
// wholly inside one. None for a square picture, and none for a picture so oblong that more than
// `max_square_passes` squares would be needed (longer than about 4.5 : 1): there only the
// whole-picture pass looks, and a picture thinner than about 9 : 1 cannot hold a face it finds.
inline constexpr int max_square_passes = 8;
std::vector<cv::Rect> square_regions(cv::Size picture);

// Weighted non-maximum suppression: each strongest remaining candidate absorbs those that
// overlap it by more than `min_iou`; the merged box and key points are the score-weighted mean.
std::vector<FaceCandidate> weighted_suppression(std::vector<FaceCandidate> candidates,
                                                float min_iou);

}  // namespace plat::face

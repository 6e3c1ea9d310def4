/*
 * Judges a recording by shares. First comes the whole percent of samples with a face, then the
 * percent with each head angle in range, then the percent with each eye open. Each share is held
 * against the required percent in that order, and the first one below it is printed and returned
 * as the failure.
 */
#include "controller/face_verdict.h"

#include <algorithm>
#include <functional>
#include <string>

#include <plat/log/log.h>

namespace molk_zuzo {
namespace {

// Inclusive bounds: -20 and 20 pass, 20.5 fails.
constexpr double max_head_angle = 20;
constexpr double min_eye_open_probability = 0.2;

// NaN compares false both ways, so a missing value fails.
bool head_angle_straight(double degrees) {
  return degrees >= -max_head_angle && degrees <= max_head_angle;
}
// 0.2 passes, 0.19 fails, and a missing (NaN) value fails.
bool eye_open(double probability) { return probability >= min_eye_open_probability; }

long count_of(const std::vector<FaceInvalid>& samples,
              const std::function<bool(const FaceInvalid&)>& holds) {
  return static_cast<long>(std::count_if(samples.begin(), samples.end(), holds));
}

// count x 100 / samples, truncated.
int share_in_percent(const std::vector<FaceInvalid>& samples,
                     const std::function<bool(const FaceInvalid&)>& holds) {
  // Integer division truncates. For 7 of 9 samples, 700 / 9 gives 77, so a required 78 fails. The
  // caller must pass a nonempty list.
  return static_cast<int>(count_of(samples, holds) * 100 / static_cast<long>(samples.size()));
}

std::optional<FaceError> failure(FaceError error) {
  plat::log::print(description(error));
  return error;
}

}  // namespace

std::optional<FaceError> caculator_percent_face_invalid(const std::vector<FaceInvalid>& samples,
                                                        int percent_face_valid) {
  // Checked first because every share below divides by the sample count.
  if (samples.empty()) return failure(FaceError::invalid_face);

  const auto face_found = [](const FaceInvalid& s) { return s.is_detected_face; };
  const long detected = count_of(samples, face_found);
  const int detected_share = share_in_percent(samples, face_found);
  plat::log::print("faceInvalids count = " + std::to_string(samples.size()) +
                   " - faceIsDetected count = " + std::to_string(detected));
  plat::log::print("faceIsDetectedPercent percent = " + std::to_string(detected_share) +
                   " - percentFaceValid percent = " + std::to_string(percent_face_valid));
  // For example, 45 faces in 50 samples gives 90, which fails a required 91 and passes 90.
  if (detected_share < percent_face_valid) return failure(FaceError::invalid_face);

  // Shares run over all samples, not only those with a face. A no-face sample's zero angles pass
  // these tests, but its zero eye probabilities fail the eye tests below.
  const int straight_shares[] = {
      share_in_percent(samples, [](const FaceInvalid& s) { return head_angle_straight(s.head_euler_angle_x); }),
      share_in_percent(samples, [](const FaceInvalid& s) { return head_angle_straight(s.head_euler_angle_y); }),
      share_in_percent(samples, [](const FaceInvalid& s) { return head_angle_straight(s.head_euler_angle_z); })};
  // A single axis below the required share fails the posture check.
  if (std::ranges::any_of(straight_shares, [&](int share) { return share < percent_face_valid; }))
    return failure(FaceError::invalid_face_posture);

  const int open_shares[] = {
      share_in_percent(samples, [](const FaceInvalid& s) { return eye_open(s.left_eye_open_probability); }),
      share_in_percent(samples, [](const FaceInvalid& s) { return eye_open(s.right_eye_open_probability); })};
  if (std::ranges::any_of(open_shares, [&](int share) { return share < percent_face_valid; }))
    return failure(FaceError::low_eyes_open_probability);
  return std::nullopt;
}

}  // namespace molk_zuzo

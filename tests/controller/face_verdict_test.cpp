/*
 * Tests caculator_percent_face_invalid, which judges a recording from its face samples against a
 * percentage threshold, 70 in every row here. The share of samples with a face is checked first,
 * then posture, then open eyes. Shares are whole percents, and only a share below the threshold
 * fails, giving that check's error; the first failing check wins. It also prints the counts, the
 * shares and the failure's description.
 */
#include "controller/face_verdict.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <plat/log/log.h>

namespace molk_zuzo {
namespace {

// Fields in order: detected, head angles x, y and z, then the right and the left eye's open
// probability.
FaceInvalid straight_open_face() { return {true, 0, 0, 0, 0.9, 0.9}; }
FaceInvalid no_face() { return {}; }

// `count` samples: the first `changed` made by `change` from a straight face with open eyes, the
// rest straight faces with open eyes.
std::vector<FaceInvalid> samples(int count, int changed, FaceInvalid (*change)(FaceInvalid)) {
  // Only the first changed entries are altered, so samples(10, 3, ...) keeps seven straight faces
  // with open eyes.
  std::vector<FaceInvalid> list(count, straight_open_face());
  for (int i = 0; i < changed; ++i) list[i] = change(list[i]);
  return list;
}

struct VerdictCase {
  const char* name;
  std::vector<FaceInvalid> samples;
  std::optional<FaceError> expected;
};

TEST(FaceVerdictTest, SharesInWholePercentDecideInTheOrderFacePostureEyes) {
  // Whole percents truncate, so 2 of 3 gives 66, which is below 70, while 7 of 10 gives exactly 70
  // and passes. Angles beyond 20 degrees either way, eyes below 0.2, and NaN in either count as
  // failing samples.
  const std::vector<VerdictCase> cases = {
      {"no samples", {}, FaceError::invalid_face},
      {"7 of 10 with a face: 70 is not below 70", samples(10, 3, [](FaceInvalid) { return no_face(); }),
       std::nullopt},
      {"6 of 10 with a face", samples(10, 4, [](FaceInvalid) { return no_face(); }), FaceError::invalid_face},
      {"2 of 3 with a face: 66", samples(3, 1, [](FaceInvalid) { return no_face(); }), FaceError::invalid_face},
      {"head Y 25 in 4 of 10",
       samples(10, 4, [](FaceInvalid f) { return f.head_euler_angle_y = 25, f; }),
       FaceError::invalid_face_posture},
      {"head Y exactly 20 in 4 of 10",
       samples(10, 4, [](FaceInvalid f) { return f.head_euler_angle_y = 20, f; }), std::nullopt},
      {"head X -20.5 in 4 of 10",
       samples(10, 4, [](FaceInvalid f) { return f.head_euler_angle_x = -20.5, f; }),
       FaceError::invalid_face_posture},
      {"head Z not a number in 4 of 10",
       samples(10, 4, [](FaceInvalid f) { return f.head_euler_angle_z = NAN, f; }),
       FaceError::invalid_face_posture},
      {"8 of 10 with a face and open eyes, 2 without a face",
       samples(10, 2, [](FaceInvalid) { return no_face(); }), std::nullopt},
      {"left eye below 0.2 in 4 of 10",
       samples(10, 4, [](FaceInvalid f) { return f.left_eye_open_probability = 0.19, f; }),
       FaceError::low_eyes_open_probability},
      {"right eye exactly 0.2 in all",
       samples(10, 10, [](FaceInvalid f) { return f.right_eye_open_probability = 0.2, f; }), std::nullopt},
      {"right eye not a number in 4 of 10",
       samples(10, 4, [](FaceInvalid f) { return f.right_eye_open_probability = NAN, f; }),
       FaceError::low_eyes_open_probability},
      {"posture and eyes both fail: posture first",
       samples(10, 4, [](FaceInvalid f) { return f.head_euler_angle_y = 30, f.left_eye_open_probability = 0, f; }),
       FaceError::invalid_face_posture},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(caculator_percent_face_invalid(c.samples, 70), c.expected) << c.name;
  }
}

TEST(FaceVerdictTest, PrintsTheCountsTheSharesAndTheFailure) {
  plat::log::sim::Capture capture;
  const auto result = caculator_percent_face_invalid(samples(3, 1, [](FaceInvalid) { return no_face(); }), 70);
  ASSERT_EQ(result, FaceError::invalid_face);
  // The first line has the sample and face counts, the second the face share and the threshold,
  // and the third the failure's description.
  EXPECT_EQ(capture.printed(),
            (std::vector<std::string>{"faceInvalids count = 3 - faceIsDetected count = 2",
                                      "faceIsDetectedPercent percent = 66 - percentFaceValid percent = 70",
                                      description(FaceError::invalid_face)}));
}

}  // namespace
}  // namespace molk_zuzo

#include <plat/face/face_analyzer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "analyzer.h"
#include "film.h"
#include "pictures.h"

namespace plat::face {
namespace {

// The face of `faces` whose frame holds the centre of `face`'s frame.
const MeasuredFace* same_face(const MeasuredFace& face, const std::vector<MeasuredFace>& faces) {
  const geo::Point centre{face.frame.mid_x(), face.frame.mid_y()};
  for (const MeasuredFace& other : faces)
    if (other.frame.contains(centre)) return &other;
  return nullptr;
}

struct Stretch {
  std::string name;
  int first, last;
};

// A face followed from frame to frame is measured as if it were found afresh in each frame: the
// crop the landmark model reads is placed and scaled alike, so eye apertures, head angles and
// the face's frame agree. Frame by frame the landmark model answers a crop moved by a pixel with
// apertures a few thousandths apart, so the stretches are compared by their medians.
TEST(FollowedFacesTest, TrackedFramesReadLikeFreshOnes) {
  auto followed = load_analyzer();
  auto fresh = load_analyzer();
  const Stretch stretches[] = {
      {"woman's blink", 26, 34},
      {"man, eyes open", 100, 130},
      {"man's second blink", 252, 261},
  };
  for (const Stretch& s : stretches) {
    followed->forget_faces();
    std::vector<double> eye_change, width_change, angle_change;
    int frame_index = s.first;
    for (const cv::Mat& frame : film::stretch(s.first, s.last)) {
      const int passes = followed->detection_passes();
      const auto tracked = followed->analyze_frame(frame);
      ASSERT_TRUE(tracked.ok());
      const bool detected = followed->detection_passes() != passes;
      const auto found = fresh->analyze(frame);
      ASSERT_TRUE(found.ok());
      ASSERT_FALSE(tracked->empty()) << s.name << ", frame " << frame_index;
      const MeasuredFace& t = (*tracked)[0];
      const MeasuredFace* f = same_face(t, *found);
      ASSERT_NE(f, nullptr) << s.name << ", frame " << frame_index;
      ++frame_index;
      if (detected) continue;
      eye_change.push_back(t.left_eye_aperture - f->left_eye_aperture);
      eye_change.push_back(t.right_eye_aperture - f->right_eye_aperture);
      width_change.push_back(t.frame.width() / f->frame.width() - 1);
      angle_change.push_back(std::abs(t.angles.pitch - f->angles.pitch));
      angle_change.push_back(std::abs(t.angles.yaw - f->angles.yaw));
      angle_change.push_back(std::abs(t.angles.roll - f->angles.roll));
    }
    ASSERT_GE(eye_change.size(), size_t(s.last - s.first)) << s.name;
    EXPECT_NEAR(median(eye_change), 0, 0.005) << s.name;
    EXPECT_NEAR(median(width_change), 0, 0.01) << s.name;
    EXPECT_LE(median(angle_change), 1.0) << s.name;
  }
}

struct Cut {
  std::string name;
  cv::Mat before, after;
};

cv::Mat sized(const cv::Mat& picture) {
  cv::Mat out;
  cv::resize(picture, out, {640, 480}, 0, 0, cv::INTER_AREA);
  return out;
}

// After a cut to another picture of the same size, the faces followed in the picture before are
// not measured where they were: the frame is answered as if it came first. Among these cuts the
// old crops land on a face, on part of a face or on one of several faces, where the landmark model
// still sees a face.
TEST(FollowedFacesTest, ACutIsAnsweredLikeAFirstFrame) {
  auto film_cut = film::frames({199, 200});
  const cv::Mat webcam = sized(pictures::read(pictures::webcam_portrait));
  const cv::Mat astronaut = sized(pictures::read(pictures::astronaut));
  const cv::Mat lena = sized(pictures::read(pictures::lena));
  const cv::Mat four = sized(pictures::read(pictures::four_faces));
  const cv::Mat bowed = sized(pictures::read(pictures::head_bowed));
  const cv::Mat open = sized(pictures::read(pictures::eyes_open));
  const Cut cuts[] = {
      {"the film's cut from the woman to the man", film_cut[199], film_cut[200]},
      {"webcam portrait to astronaut", webcam, astronaut},
      {"webcam portrait to film, head bowed", webcam, bowed},
      {"film, head bowed to film, eyes open", bowed, open},
      {"four faces to Lena", four, lena},
      {"Lena to four faces", lena, four},
  };
  auto followed = load_analyzer();
  auto fresh = load_analyzer();
  for (const Cut& cut : cuts) {
    followed->forget_faces();
    ASSERT_FALSE(followed->analyze_frame(cut.before)->empty()) << cut.name;
    const auto got = followed->analyze_frame(cut.after);
    const auto want = fresh->analyze(cut.after);
    ASSERT_TRUE(got.ok() && want.ok()) << cut.name;
    ASSERT_EQ(got->size(), want->size()) << cut.name;
    for (const MeasuredFace& w : *want) {
      const MeasuredFace* g = same_face(w, *got);
      ASSERT_NE(g, nullptr) << cut.name;
      EXPECT_NEAR(g->left_eye_aperture, w.left_eye_aperture, 1e-3) << cut.name;
      EXPECT_NEAR(g->right_eye_aperture, w.right_eye_aperture, 1e-3) << cut.name;
      EXPECT_NEAR(g->angles.yaw, w.angles.yaw, 0.5) << cut.name;
      EXPECT_NEAR(g->frame.width(), w.frame.width(), 2) << cut.name;
    }
  }
}

}  // namespace
}  // namespace plat::face

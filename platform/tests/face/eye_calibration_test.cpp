#include <plat/face/face_analyzer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "analyzer.h"
#include "film.h"
#include "pictures.h"

namespace plat::face {
namespace {

// A picture whose faces all have both eyes in the labelled state: a frame of the film, or a
// picture file.
struct LabelledPicture {
  std::string why;
  Eyes eyes;
  int film_frame = -1;
  std::string path;
};

// Labelled by looking at the pictures. The film's eyes are shut only in the middle of a blink:
// the first and last shut frames of each blink (the woman's 28 and 32, the man's 227, 228, 256
// and 258) and the half-open frames around them are left out, because the lids move within a
// frame there and the landmark model follows them with a lag. Open eyes are taken away from the
// blinks, in every pose the film shows, and from the real portraits, smiling ones included.
const LabelledPicture labelled[] = {
    {"woman, mid-blink", Eyes::shut, 29, ""},
    {"woman, mid-blink", Eyes::shut, 30, ""},
    {"woman, mid-blink", Eyes::shut, 31, ""},
    {"man, mid-blink", Eyes::shut, 257, ""},
    {"woman, looking down to the man", Eyes::open, 20, ""},
    {"woman, before her blink", Eyes::open, 24, ""},
    {"woman, after her blink", Eyes::open, 38, ""},
    {"man, chin raised", Eyes::open, 105, ""},
    {"man, eyes wide", Eyes::open, 120, ""},
    {"man, turned aside", Eyes::open, 150, ""},
    {"man, turned aside", Eyes::open, 180, ""},
    {"man, close, looking into the camera", Eyes::open, 210, ""},
    {"man, close, before his first blink", Eyes::open, 222, ""},
    {"man, smiling, eyes narrowed", Eyes::open, 244, ""},
    {"man, after his second blink", Eyes::open, 264, ""},
    {"astronaut, looking into the camera", Eyes::open, -1, pictures::astronaut},
    {"webcam portrait", Eyes::open, -1, pictures::webcam_portrait},
    {"Lena, turned to the right", Eyes::open, -1, pictures::lena},
    {"four smiling portraits, landmark dots drawn round the eyes", Eyes::open, -1,
     pictures::four_faces},
};

// Every labelled eye, measured as a face found afresh, reads on its side of 0.2 (the least value
// the face recording counts as open). The mapping is fitted on them: 0.2 in the middle of the gap
// between the widest shut eye and the narrowest open one, 0.5 halfway between the classes'
// medians.
TEST(EyeCalibrationTest, LabelledEyesLieEitherSideOfTheCut) {
  auto analyzer = FaceAnalyzer::load(MOLK_MODEL_DIR, 0.1);
  ASSERT_TRUE(analyzer.ok());
  std::vector<int> frames;
  for (const LabelledPicture& l : labelled)
    if (l.film_frame >= 0) frames.push_back(l.film_frame);
  auto film_frames = film::frames(frames);
  std::map<Eyes, std::vector<double>> apertures;
  for (const LabelledPicture& l : labelled) {
    const std::string name = l.film_frame >= 0 ? "frame " + std::to_string(l.film_frame) : l.path;
    const cv::Mat picture = l.film_frame >= 0 ? film_frames[l.film_frame] : pictures::read(l.path);
    auto faces = (*analyzer)->analyze(picture);
    ASSERT_TRUE(faces.ok());
    ASSERT_FALSE(faces->empty()) << name << ", " << l.why;
    // The film shows people in the background too small to label: only its largest face counts.
    const size_t count = l.film_frame >= 0 ? 1 : faces->size();
    for (size_t i = 0; i < count; ++i) {
      for (double aperture : {(*faces)[i].left_eye_aperture, (*faces)[i].right_eye_aperture}) {
        apertures[l.eyes].push_back(aperture);
        if (l.eyes == Eyes::open)
          EXPECT_GE(eye_open_probability(aperture), 0.2) << name << ", " << l.why << ": " << aperture;
        else
          EXPECT_LT(eye_open_probability(aperture), 0.2) << name << ", " << l.why << ": " << aperture;
      }
    }
  }
  const std::vector<double>& shut = apertures[Eyes::shut];
  const std::vector<double>& open = apertures[Eyes::open];
  const double gap_middle =
      (*std::max_element(shut.begin(), shut.end()) + *std::min_element(open.begin(), open.end())) / 2;
  EXPECT_NEAR(eye_open_probability(gap_middle), 0.2, 0.01);
  EXPECT_NEAR(eye_open_probability((median(shut) + median(open)) / 2), 0.5, 0.02);
}

}  // namespace
}  // namespace plat::face

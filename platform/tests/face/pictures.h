#pragma once
// Real pictures with faces, read at test time from Debian packages (python3-skimage,
// opencv-doc), and small picture operations to make cases with known answers.

#include <gtest/gtest.h>

#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace plat::face::pictures {

inline const std::string astronaut = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
inline const std::string opencv_doc = "/usr/share/doc/opencv-doc/opencv4/html/";
// A webcam portrait, looking into the camera.
inline const std::string webcam_portrait = opencv_doc + "Cascade_Classifier_Tutorial_Result_Haar.jpg";
// The Lena portrait with a drawn box, face turned a little to the right of the picture.
inline const std::string lena = opencv_doc + "faceDetection.png";
// Four portraits in a 2x2 grid.
inline const std::string four_faces = opencv_doc + "facereg.jpg";
// Faces cut from frames of OpenCV's Megamind.avi (a film scene): a character with both eyes
// shut (frame 256) and with his eyes open (frame 210), both looking into the camera; a woman with
// her head bowed and turned to the right of the picture (frame 20); a man with his chin raised
// (frame 110). Kept as small JPEG files because the video decoder's worker threads are beyond
// ThreadSanitizer's sight.
inline const std::string fixtures = FACE_PICTURES_DIR "/";
inline const std::string eyes_shut = fixtures + "megamind_frame256_eyes_shut.jpg";
inline const std::string eyes_open = fixtures + "megamind_frame210_eyes_open.jpg";
inline const std::string head_bowed = fixtures + "megamind_frame020_head_bowed.jpg";
inline const std::string head_raised = fixtures + "megamind_frame110_head_raised.jpg";

// The picture as 8-bit BGR; fails the test when it cannot be read.
inline cv::Mat read(const std::string& path) {
  cv::Mat picture = cv::imread(path, cv::IMREAD_COLOR);
  EXPECT_FALSE(picture.empty()) << "cannot read " << path;
  return picture;
}

// Turned counter-clockwise on screen by `degrees` about the centre, edges repeated.
inline cv::Mat rotated(const cv::Mat& picture, double degrees) {
  const cv::Point2f centre(picture.cols / 2.0f, picture.rows / 2.0f);
  cv::Mat out;
  cv::warpAffine(picture, out, cv::getRotationMatrix2D(centre, degrees, 1.0), picture.size(),
                 cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  return out;
}

}  // namespace plat::face::pictures

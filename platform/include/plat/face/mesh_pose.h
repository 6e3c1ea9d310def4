#pragma once
// Head angles and eye openness measured from the 468-point face mesh of the face landmark model.
// Pure functions; safe from any thread.
//
// Mesh points are (x, y, z) in picture pixels with y pointing down; z is depth in the scale of
// x, smaller values nearer the camera. "Left" and "right" are the person's own sides, so in an
// unmirrored picture the left eye appears on the right.

#include <vector>

#include <opencv2/core.hpp>

#include <plat/face/canonical_face.h>

namespace plat::face {

struct HeadAngles {
  double pitch = 0;  // euler X
  double yaw = 0;    // euler Y
  double roll = 0;   // euler Z
};

// The turn of the head: the rotation that best carries the canonical face onto the mesh, fitted
// by weighted Procrustes over the canonical face's weighted landmarks (the mesh's own scale and
// position are fitted too). Its columns are the face's axes in camera axes (x right, y up, z
// towards the viewer): across (the person's right to left), up (chin to forehead) and forward
// (out of the face). A face that looks into the camera gives the identity, wherever it sits in
// the picture: the mesh describes the face as the camera sees it along its line of sight.
// REQUIRES: 468 points.
cv::Matx33d head_rotation(const std::vector<cv::Point3f>& mesh, const CanonicalFace& canonical);

// Head angles in degrees of a head rotation, which is Rz(roll) * Ry(yaw) * Rx(-pitch), roll
// outermost, so that turning the picture changes roll only:
// - roll (euler Z): the on-screen angle of the across axis; a head tilted counter-clockwise on
//   screen is positive, a picture turned counter-clockwise by t degrees adds exactly t, and an
//   upside-down face reads near +-180;
// - yaw (euler Y): the face turned towards the right side of the picture is positive (the
//   person turns to their own left in an unmirrored picture);
// - pitch (euler X): the face turned up is positive.
HeadAngles head_angles(const cv::Matx33d& rotation);
HeadAngles head_angles(const std::vector<cv::Point3f>& mesh, const CanonicalFace& canonical);

enum class Eye { left, right };

// How open the eye is: the area inside the whole eye contour (16 points around the lids, in 3-D,
// so the turn of the head does not shrink it) over the square of the corner-to-corner distance.
// About 0.17 to 0.28 for an open eye, 0.13 to 0.16 for a shut one. Mirroring the picture swaps
// the two eyes' values.
// REQUIRES: 468 points.
double eye_aperture(const std::vector<cv::Point3f>& mesh, Eye eye);

// Probability that an eye with this aperture is open: a logistic step that is 0.5 at
// `half_open_aperture` and rises from 0.1 to 0.9 over `aperture_step`, so that 0.2, the least
// value the face recording counts as open, falls at an aperture of 0.1644.
// Fitted on the labelled eyes of eye_calibration_test.cpp (frames of OpenCV's Megamind.avi in the
// middle of blinks and away from them, and real portraits, smiling ones included), measured as a
// face found afresh: shut eyes measure 0.133 to 0.159 (median 0.144), open ones 0.170 to 0.276
// (median 0.235). The value 0.2 lies in the middle of the gap between the classes (0.1647), and
// 0.5 halfway between the class medians, which read 0.07 and 0.93. Eyes shut in a broad smile
// or lowered while looking down (the film's woman in frames 70 to 80 and 171) measure about 0.17
// to 0.19, inside the open class's range, and read as open.
inline constexpr double half_open_aperture = 0.189;
inline constexpr double aperture_step = 0.078;
double eye_open_probability(double aperture);

}  // namespace plat::face

#pragma once
// Head angles and eye openness measured from the 468-point face mesh of the face landmark model.
// Pure functions; safe from any thread.
//
// Mesh points are (x, y, z) in picture pixels with y pointing down; z is depth in the scale of
// x, smaller values nearer the camera. "Left" and "right" are the person's own sides, so in an
// unmirrored picture the left eye appears on the right.

#include <vector>

#include <opencv2/core.hpp>

namespace plat::face {

struct HeadAngles {
  double pitch = 0;  // euler X
  double yaw = 0;    // euler Y
  double roll = 0;   // euler Z
};

// Head angles in degrees from a rigid frame fitted to the mesh:
// - the face's across axis runs from the person's right to left, the mean of the directions
//   between the outer eye corners, the inner eye corners, the mouth corners and the cheek edges;
// - its up axis runs from the chin to the top of the forehead, made square to the across axis;
// - its forward axis is their cross product, pointing out of the face.
// In camera axes (x right, y up, z towards the viewer) the frame is the rotation
// Rz(roll) * Ry(yaw) * Rx(-pitch), roll outermost, so that turning the picture changes roll only:
// - roll (euler Z): the on-screen angle of the across axis; a head tilted counter-clockwise on
//   screen is positive, and a picture turned counter-clockwise by t degrees adds exactly t;
// - yaw (euler Y): the face turned towards the right side of the picture is positive (the
//   person turns to their own left in an unmirrored picture);
// - pitch (euler X): the face turned up is positive.
// Calibration of pitch: in faces that look into the camera the model puts the top of the
// forehead nearer the camera than the chin, so the chin-to-forehead line leans towards the
// camera by `chin_forehead_lean` degrees (the mean over the frontal pictures used to calibrate:
// scikit-image's astronaut and the OpenCV documentation's portraits); that lean reads as zero.
// REQUIRES: 468 points.
inline constexpr double chin_forehead_lean = 14.0;
HeadAngles head_angles(const std::vector<cv::Point3f>& mesh);

enum class Eye { left, right };

// Eyelid aperture over eye width: the mean of three lid-to-lid distances (outer third, middle,
// inner third of the eye) divided by the corner-to-corner distance, in 3-D.
// REQUIRES: 468 points.
double eye_aperture(const std::vector<cv::Point3f>& mesh, Eye eye);

// Probability that an eye with this aperture is open: 0 at and below `closed_aperture`, 1 at
// and above `open_aperture`, linear in between, so 0.2 falls at an aperture of 0.20 and 0.5 at
// 0.23.
// Calibration: the landmark model seldom draws an eye fully shut, so the two ranges lie close.
// Open eyes in real portraits measured 0.21 to 0.38 (scikit-image's astronaut 0.29 to 0.32, the
// OpenCV documentation's portraits 0.21 to 0.38, turned up to 30 degrees; one smiling face with
// narrowed eyes 0.19 when turned by 30 degrees); eyes shut in frames 256 and 257 of OpenCV's
// Megamind.avi measured 0.16 to 0.19, half-shut lids looking down 0.21 to 0.22.
inline constexpr double closed_aperture = 0.18;
inline constexpr double open_aperture = 0.28;
double eye_open_probability(double aperture);

}  // namespace plat::face

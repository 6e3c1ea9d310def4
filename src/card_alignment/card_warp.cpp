/*
 * Turns four ordered corners into an upright card image. warp_card checks the output size,
 * card_centre finds where the diagonals meet and corners_with_margin pushes each corner outwards.
 * A homography onto a width x 58/84 width rectangle then drives the perspective warp. Any
 * degenerate step gives none.
 */
#include "card_alignment/card_warp.h"

#include <cmath>
#include <limits>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace molk_zuzo::card_alignment {
namespace {

using plat::geo::Point;

bool fits_single_precision(double value) {
  // Checked before each narrowing to float, so no moved corner becomes infinite.
  return std::isfinite(value) && std::abs(value) <= std::numeric_limits<float>::max();
}

}  // namespace

std::optional<Point> card_centre(const Corners& q) {
  // The diagonal q0-q2 is a*x + b*y + c = 0 and q1-q3 is f*x + e*y + g = 0, each coefficient
  // formed in single precision.
  const float a = q[2].y - q[0].y;
  const float b = q[0].x - q[2].x;
  const float c = q[0].y * q[2].x - q[0].x * q[2].y;
  const float e = q[1].x - q[3].x;
  const float f = q[3].y - q[1].y;
  const float g = q[1].y * q[3].x - q[1].x * q[3].y;
  // Zero means the diagonals are parallel or coincide. For the square 0,0 / 2,0 / 2,2 / 0,2: a =
  // 2, b = -2, c = 0, e = 2, f = 2, g = -4, the denominator is -8 and the centre is 1,1.
  const double denominator = double{f} * double{b} - double{a} * double{e};
  if (denominator == 0) return std::nullopt;
  const double x = (double{e} * double{c} - double{g} * double{b}) / denominator;
  // A vertical first diagonal (b = 0) gives y from the second one, whose e is then non-zero.
  const double y = b != 0 ? -(double{c} + double{a} * x) / double{b}
                          : -(double{g} + double{f} * x) / double{e};
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return Point{x, y};
}

std::optional<Corners> corners_with_margin(const Corners& q, Point centre) {
  const double margin = distance(centre, to_double(q[0])) / 3.8;
  if (!(margin > 0) || !std::isfinite(margin)) return std::nullopt;
  // Per output corner: the signs of the x and y moves.
  constexpr int kSignX[4] = {-1, -1, +1, +1};
  constexpr int kSignY[4] = {+1, -1, -1, +1};
  Corners moved;
  for (int i = 0; i < 4; ++i) {
    const double corner_x = q[i].x;
    const double corner_y = q[i].y;
    // m is the corner's distance in margins, so dividing the offsets by m scales the move to the
    // margin. In that square the margin is about 0.372 and m = 3.8 for each corner, so q0 moves by
    // dx ≈ 0.417 and dy ≈ 0.263.
    const double m = distance(centre, {corner_x, corner_y}) / margin;
    if (!(m > 0)) return std::nullopt;
    const double dx = (std::abs(centre.x - corner_x) / m) * 84 / 53;
    const double dy = std::abs(centre.y - corner_y) / m;
    const double x = corner_x + kSignX[i] * dx;
    const double y = corner_y + kSignY[i] * dy;
    if (!fits_single_precision(x) || !fits_single_precision(y)) return std::nullopt;
    moved[i] = cv::Point2f(static_cast<float>(x), static_cast<float>(y));
  }
  return moved;
}

std::optional<cv::Mat> warp_card(const cv::Mat& frame, double width, const Corners& q) {
  const double height = 58 * width / 84;
  // The negated test also rejects NaN; both sides need at least one pixel, and the width must fit
  // an int.
  if (!(width >= 1 && height >= 1 && width <= std::numeric_limits<int>::max())) {
    return std::nullopt;
  }
  const auto centre = card_centre(q);
  if (!centre) return std::nullopt;
  auto from = corners_with_margin(q, *centre);
  if (!from) return std::nullopt;
  const auto w = static_cast<float>(width);
  const auto h = static_cast<float>(height);
  Corners to{cv::Point2f(0, 0), cv::Point2f(w, 0), cv::Point2f(w, h), cv::Point2f(0, h)};
  const cv::Mat from_points(4, 1, CV_32FC2, from->data());
  const cv::Mat to_points(4, 1, CV_32FC2, to.data());
  const cv::Mat homography =
      cv::findHomography(from_points, to_points, cv::RANSAC, 3.0, cv::noArray(), 2000, 0.995);
  // A homography with a non-finite entry gives none.
  if (homography.empty() || !cv::checkRange(homography)) return std::nullopt;
  cv::Mat card;
  cv::warpPerspective(frame, card, homography,
                      cv::Size(static_cast<int>(width), static_cast<int>(height)),
                      cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  return card;
}

}  // namespace molk_zuzo::card_alignment

/*
 * Draws pictures through affine transforms with OpenCV, with an exact path when the transform's
 * linear part is a quarter turn or mirror. permute_into and fills_exactly share a key built from
 * the four linear coefficients rounded to -1, 0 or 1. draw_transformed uses permute_into when the
 * moved box starts on whole pixels and copies its visible part; otherwise it resamples with
 * warpAffine. turned drops the translation, moves the box to the origin and draws into a zeroed
 * canvas the size of the box.
 */
#include "av/compositor.h"

#include <cmath>
#include <optional>

#include <opencv2/imgproc.hpp>

namespace plat::av {
namespace {

constexpr double snap_tolerance = 1e-9;

// The value as -1, 0 or 1 when it lies within snap_tolerance of one of them; none for values such
// as 0.7 or 2.
std::optional<int> unit(double v) {
  const double r = std::round(v);
  if (std::abs(v - r) > snap_tolerance || std::abs(r) > 1) return std::nullopt;
  return static_cast<int>(r);
}

// The linear part of an exact quarter turn or mirror as a key of its four coefficients (each
// -1, 0 or 1): 1000 a + 100 b + 10 c + d. None for other transforms.
std::optional<int> permutation_key(const geo::Transform& t) {
  const auto a = unit(t.a), b = unit(t.b), c = unit(t.c), d = unit(t.d);
  if (!a || !b || !c || !d) return std::nullopt;
  // E.g. the quarter turn (0, 1, -1, 0) gives 100 - 10 = 90; since each digit lies in -1..1,
  // different coefficient sets give different keys.
  return *a * 1000 + *b * 100 + *c * 10 + *d;
}

bool is_whole(double v) { return std::abs(v - std::round(v)) < 1e-6; }

}  // namespace

bool permute_into(const cv::Mat& picture, const geo::Transform& transform, cv::Mat& out) {
  const auto key = permutation_key(transform);
  if (!key) return false;
  // Keys whose coefficients are not a turn or mirror, such as (1, 1, 0, 0), fall to the default.
  switch (*key) {
    case 1001: picture.copyTo(out); return true;                                  // identity
    case 100 - 10: cv::rotate(picture, out, cv::ROTATE_90_CLOCKWISE); return true;  // (0, 1, -1, 0)
    case -1000 - 1: cv::rotate(picture, out, cv::ROTATE_180); return true;  // (-1, 0, 0, -1)
    case -100 + 10: cv::rotate(picture, out, cv::ROTATE_90_COUNTERCLOCKWISE); return true;
    case -1000 + 1: cv::flip(picture, out, 1); return true;  // mirror x
    case 1000 - 1: cv::flip(picture, out, 0); return true;   // mirror y
    case 100 + 10: cv::transpose(picture, out); return true;  // (0, 1, 1, 0)
    // A transpose followed by a half turn sends (x, y) to (-y, -x), the mirror across the other
    // diagonal.
    case -100 - 10:                                           // (0, -1, -1, 0)
      cv::transpose(picture, out);
      cv::rotate(out, out, cv::ROTATE_180);
      return true;
    default: return false;
  }
}

bool fills_exactly(cv::Size picture, const geo::Transform& transform, cv::Size canvas) {
  const geo::Rect box = geo::Rect(0, 0, picture.width, picture.height).applying(transform);
  // The key check keeps sheared or scaled transforms out even when their bounding box happens to
  // match the canvas.
  return permutation_key(transform) && std::abs(box.min_x()) < 1e-6 &&
         std::abs(box.min_y()) < 1e-6 && std::abs(box.width() - canvas.width) < 1e-6 &&
         std::abs(box.height() - canvas.height) < 1e-6;
}

void draw_transformed(const cv::Mat& picture, const geo::Transform& transform, cv::Mat& canvas) {
  const geo::Rect box = geo::Rect(0, 0, picture.cols, picture.rows).applying(transform);
  cv::Mat moved;
  // The exact path needs the box's corner on whole pixels; a half-pixel offset goes through
  // resampling.
  if (is_whole(box.min_x()) && is_whole(box.min_y()) && permute_into(picture, transform, moved)) {
    const cv::Rect target(static_cast<int>(std::round(box.min_x())),
                          static_cast<int>(std::round(box.min_y())), moved.cols, moved.rows);
    // Parts moved off the canvas are clipped; e.g. a target at x = -10 copies from column 10 of
    // the moved picture.
    const cv::Rect visible = target & cv::Rect(0, 0, canvas.cols, canvas.rows);
    if (visible.area() > 0) {
      moved(cv::Rect(visible.x - target.x, visible.y - target.y, visible.width, visible.height))
          .copyTo(canvas(visible));
    }
    return;
  }
  // Pixel centres map through the transform: dst + 0.5 = T(src + 0.5).
  const cv::Matx23d m(transform.a, transform.c,
                      transform.tx + 0.5 * (transform.a + transform.c) - 0.5, transform.b,
                      transform.d, transform.ty + 0.5 * (transform.b + transform.d) - 0.5);
  // BORDER_TRANSPARENT leaves canvas pixels the picture does not reach untouched, so earlier
  // drawing shows through.
  cv::warpAffine(picture, canvas, m, canvas.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
}

cv::Mat turned(const cv::Mat& picture, const geo::Transform& transform) {
  geo::Transform linear = transform;
  linear.tx = linear.ty = 0;
  const geo::Rect box = geo::Rect(0, 0, picture.cols, picture.rows).applying(linear);
  // Moving the box's corner to the origin keeps the turned picture inside the canvas; e.g. the
  // quarter turn (0, 1, -1, 0) of a 4x2 picture spans x from -2 to 0, so tx becomes 2 and the
  // canvas is 2x4.
  linear.tx = -box.min_x();
  linear.ty = -box.min_y();
  cv::Mat canvas(static_cast<int>(std::lround(box.height())),
                 static_cast<int>(std::lround(box.width())), picture.type(), cv::Scalar::all(0));
  draw_transformed(picture, linear, canvas);
  return canvas;
}

}  // namespace plat::av

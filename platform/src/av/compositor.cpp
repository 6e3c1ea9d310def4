#include "av/compositor.h"

#include <cmath>
#include <optional>

#include <opencv2/imgproc.hpp>

namespace plat::av {
namespace {

constexpr double snap_tolerance = 1e-9;

std::optional<int> unit(double v) {
  const double r = std::round(v);
  if (std::abs(v - r) > snap_tolerance || std::abs(r) > 1) return std::nullopt;
  return static_cast<int>(r);
}

// The picture moved by the linear part of an exact quarter-turn or mirror; none for other
// transforms.
std::optional<cv::Mat> permuted(const cv::Mat& picture, const geo::Transform& t) {
  const auto a = unit(t.a), b = unit(t.b), c = unit(t.c), d = unit(t.d);
  if (!a || !b || !c || !d) return std::nullopt;
  cv::Mat out;
  const int key = *a * 1000 + *b * 100 + *c * 10 + *d;
  switch (key) {
    case 1001: out = picture.clone(); break;                                   // identity
    case 100 - 10: cv::rotate(picture, out, cv::ROTATE_90_CLOCKWISE); break;   // (0, 1, -1, 0)
    case -1000 - 1: cv::rotate(picture, out, cv::ROTATE_180); break;           // (-1, 0, 0, -1)
    case -100 + 10: cv::rotate(picture, out, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    case -1000 + 1: cv::flip(picture, out, 1); break;                          // mirror x
    case 1000 - 1: cv::flip(picture, out, 0); break;                           // mirror y
    case 100 + 10: cv::transpose(picture, out); break;                         // (0, 1, 1, 0)
    case -100 - 10:                                                             // (0, -1, -1, 0)
      cv::transpose(picture, out);
      cv::rotate(out, out, cv::ROTATE_180);
      break;
    default: return std::nullopt;
  }
  return out;
}

}  // namespace

void draw_transformed(const cv::Mat& picture, const geo::Transform& transform, cv::Mat& canvas) {
  const geo::Rect box = geo::Rect(0, 0, picture.cols, picture.rows).applying(transform);
  const double x = std::round(box.min_x()), y = std::round(box.min_y());
  const bool whole = std::abs(box.min_x() - x) < 1e-6 && std::abs(box.min_y() - y) < 1e-6;
  if (whole) {
    if (const auto moved = permuted(picture, transform)) {
      const cv::Rect target(static_cast<int>(x), static_cast<int>(y), moved->cols, moved->rows);
      const cv::Rect visible = target & cv::Rect(0, 0, canvas.cols, canvas.rows);
      if (visible.area() > 0) {
        (*moved)(cv::Rect(visible.x - target.x, visible.y - target.y, visible.width,
                          visible.height))
            .copyTo(canvas(visible));
      }
      return;
    }
  }
  // Pixel centres map through the transform: dst + 0.5 = T(src + 0.5).
  const cv::Matx23d m(transform.a, transform.c,
                      transform.tx + 0.5 * (transform.a + transform.c) - 0.5, transform.b,
                      transform.d, transform.ty + 0.5 * (transform.b + transform.d) - 0.5);
  cv::warpAffine(picture, canvas, m, canvas.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
}

cv::Mat turned(const cv::Mat& picture, const geo::Transform& transform) {
  geo::Transform linear = transform;
  linear.tx = linear.ty = 0;
  const geo::Rect box = geo::Rect(0, 0, picture.cols, picture.rows).applying(linear);
  linear.tx = -box.min_x();
  linear.ty = -box.min_y();
  cv::Mat canvas(static_cast<int>(std::lround(box.height())),
                 static_cast<int>(std::lround(box.width())), picture.type(), cv::Scalar::all(0));
  draw_transformed(picture, linear, canvas);
  return canvas;
}

}  // namespace plat::av

#pragma once
// Affine transform: a point maps to (a*x + c*y + tx, b*x + d*y + ty). With y pointing down, a
// positive rotation angle turns clockwise on screen.

#include <cmath>
#include <optional>

#include <plat/geo/point.h>

namespace plat::geo {

struct Transform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Transform identity() { return {}; }
  static Transform rotation(double radians) {
    const double cs = std::cos(radians), sn = std::sin(radians);
    return {cs, sn, -sn, cs, 0, 0};
  }
  static Transform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Transform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

  // Apply this transform, then `next`.
  Transform then(const Transform& next) const {
    return {a * next.a + b * next.c,
            a * next.b + b * next.d,
            c * next.a + d * next.c,
            c * next.b + d * next.d,
            tx * next.a + ty * next.c + next.tx,
            tx * next.b + ty * next.d + next.ty};
  }
  // The new operation is applied first, then this transform.
  Transform rotated(double radians) const { return rotation(radians).then(*this); }
  Transform translated(double x, double y) const { return translation(x, y).then(*this); }
  Transform scaled(double sx, double sy) const { return scale(sx, sy).then(*this); }

  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // The transform that undoes this one; none when this one flattens the plane or its
  // determinant is not finite.
  std::optional<Transform> inverted() const {
    const double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) return std::nullopt;
    return Transform{d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det,
                     (b * tx - a * ty) / det};
  }
  bool is_identity() const { return *this == Transform{}; }
  bool operator==(const Transform&) const = default;
};

}  // namespace plat::geo

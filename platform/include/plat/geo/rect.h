#pragma once
// Rectangle with origin and size; width and height may be negative. min/max accessors and
// containment use the standardised rectangle.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include <plat/geo/point.h>
#include <plat/geo/transform.h>

namespace plat::geo {

struct Rect {
  Point origin;
  Size size;

  Rect() = default;
  Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
  Rect(Point o, Size s) : origin(o), size(s) {}

  static Rect zero() { return {}; }

  double width() const { return size.width; }
  double height() const { return size.height; }
  double min_x() const { return std::min(origin.x, origin.x + size.width); }
  double max_x() const { return std::max(origin.x, origin.x + size.width); }
  double min_y() const { return std::min(origin.y, origin.y + size.height); }
  double max_y() const { return std::max(origin.y, origin.y + size.height); }
  double mid_x() const { return (min_x() + max_x()) / 2; }
  double mid_y() const { return (min_y() + max_y()) / 2; }

  Rect standardized() const {
    return {min_x(), min_y(), std::abs(size.width), std::abs(size.height)};
  }
  // Origin floored, far edges ceiled.
  Rect integral() const {
    const double x0 = std::floor(min_x()), y0 = std::floor(min_y());
    return {x0, y0, std::ceil(max_x()) - x0, std::ceil(max_y()) - y0};
  }
  // Edges included: true when `other` lies within this rectangle.
  bool contains(const Rect& other) const {
    return other.min_x() >= min_x() && other.max_x() <= max_x() && other.min_y() >= min_y() &&
           other.max_y() <= max_y();
  }
  bool contains(Point p) const {
    return p.x >= min_x() && p.x <= max_x() && p.y >= min_y() && p.y <= max_y();
  }
  // Bounding box of the four transformed corners.
  Rect applying(const Transform& t) const {
    const Point corners[] = {t.apply({min_x(), min_y()}), t.apply({max_x(), min_y()}),
                             t.apply({min_x(), max_y()}), t.apply({max_x(), max_y()})};
    return bounding(corners);
  }
  // The smallest rectangle holding every point. REQUIRES: at least one point.
  static Rect bounding(std::span<const Point> points) {
    double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const Point& p : points) {
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y);
      y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
  }
  double area() const { return std::abs(size.width * size.height); }
  bool operator==(const Rect&) const = default;
};

// Truncates toward zero; none for NaN, infinities and values outside the int32 range.
inline std::optional<int32_t> truncate_to_int32(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  const double t = std::trunc(v);
  if (t < std::numeric_limits<int32_t>::min() || t > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(t);
}

}  // namespace plat::geo

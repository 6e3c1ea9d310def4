#include "card_alignment/orientation_rules.h"

#include <cmath>
#include <limits>

namespace molk_zuzo::card_alignment {
namespace {

using plat::geo::Point;

constexpr size_t kCorners = 4;

// Finite, and small enough that the difference of two coordinates is still a finite float.
bool usable_point(const Point& p) {
  constexpr double kMax = std::numeric_limits<float>::max() / 2;
  return std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) <= kMax &&
         std::abs(p.y) <= kMax;
}

bool landmark_read(CardSide side, size_t index) {
  switch (side) {
    case CardSide::front: return index == 4;
    case CardSide::back_cccd: return index == 4 || index == 6;
    case CardSide::back_chip: return index == 4 || index == 5;
    case CardSide::back_cmnd:
    case CardSide::back_generic: return index >= 4 && index <= 6;
  }
  return false;
}

// The angle at corner `v` between the directions towards corner `a` and landmark `p`; NaN when
// undefined (a zero-length direction, or a cosine outside [-1, 1] by rounding).
double angle_at(cv::Point2f v, cv::Point2f a, Point p) {
  const cv::Point2f u = a - v;
  const cv::Point2f w(static_cast<float>(p.x - v.x), static_cast<float>(p.y - v.y));
  const float dot = u.x * w.x + u.y * w.y;
  const float length_u = std::sqrt(u.x * u.x + u.y * u.y);
  const float length_w = std::sqrt(w.x * w.x + w.y * w.y);
  const float product = length_u * length_w;
  if (product == 0.0f) return std::numeric_limits<double>::quiet_NaN();
  return std::acos(static_cast<double>(dot) / static_cast<double>(product));
}

// The sine of the angle at `v` towards `a` and `p`, times the distance of `p` from `d`.
double lever(cv::Point2f v, cv::Point2f a, Point p, cv::Point2f d) {
  return std::sin(angle_at(v, a, p)) * distance(p, to_double(d));
}

// First orientation test, old-card form, on s (nearest first) with landmark p.
Corners first_test_old_card(const Corners& s, Point p) {
  const bool turned = lever(s[0], s[2], p, s[2]) > lever(s[1], s[3], p, s[1]);
  if (turned) return {s[1], s[0], s[3], s[2]};
  return s;
}

// First orientation test, citizen-card form, on s (nearest first) with landmark p.
Corners first_test_citizen_card(const Corners& s, Point p) {
  const bool turned = lever(s[2], s[0], p, s[0]) > lever(s[3], s[1], p, s[3]);
  if (turned) return {s[3], s[2], s[1], s[0]};
  return {s[2], s[3], s[0], s[1]};
}

// Second orientation test on the order t of the first test, with landmark p: whether p lies
// farther from the line t1-t0 than from the line t3-t2.
Corners second_test(const Corners& t, Point p) {
  const bool farther = lever(t[1], t[0], p, t[1]) > lever(t[3], t[2], p, t[3]);
  if (farther) return {t[3], t[1], t[0], t[2]};
  return {t[1], t[3], t[2], t[0]};
}

// The generic back's test of p6 against the midpoint of p4 and p5, after the first test.
Corners midpoint_test(const Corners& s, const Corners& t, Point p4, Point p5, Point p6) {
  const cv::Point2f d = t[3] - t[1];
  const bool replace = std::abs(d.x) < std::abs(d.y) ? p6.y > (p4.y + p5.y) * 0.5
                                                     : p6.x < (p4.x + p5.x) * 0.5;
  const Corners u = replace ? Corners{s[3], s[2], s[1], s[0]} : t;
  return {u[1], u[3], u[2], u[0]};
}

// The landmark nearest to the corner nearest to the landmarks' centroid, in single precision.
Point old_card_reference(const InputCorners& corners, Point p4, Point p5, Point p6) {
  const Point centroid = to_double(to_single({(p4.x + p5.x + p6.x) / 3, (p4.y + p5.y + p6.y) / 3}));
  size_t nearest = 0;
  for (size_t i = 1; i < kCorners; ++i) {
    if (distance(corners[i], centroid) < distance(corners[nearest], centroid)) nearest = i;
  }
  const Point corner = to_double(to_single(corners[nearest]));
  const std::array<Point, 3> landmarks{p4, p5, p6};
  size_t reference = 0;
  for (size_t i = 1; i < landmarks.size(); ++i) {
    if (distance(landmarks[i], corner) < distance(landmarks[reference], corner)) reference = i;
  }
  return to_double(to_single(landmarks[reference]));
}

}  // namespace

size_t points_read(CardSide side) { return side == CardSide::front ? 5 : 7; }

Point reference_point(CardSide side, const std::vector<Point>& points) {
  switch (side) {
    case CardSide::front: return points[4];
    case CardSide::back_chip:
      return {(points[4].x + points[5].x) * 0.5, (points[4].y + points[5].y) * 0.5};
    case CardSide::back_cccd: return points[6];
    case CardSide::back_cmnd:
    case CardSide::back_generic:
      return old_card_reference({points[0], points[1], points[2], points[3]}, points[4], points[5],
                                points[6]);
  }
  return points[4];
}

std::optional<Corners> output_corners(CardSide side, const std::vector<Point>& points) {
  for (size_t i = 0; i < points_read(side); ++i) {
    if ((i < kCorners || landmark_read(side, i)) && !usable_point(points[i])) {
      return std::nullopt;
    }
  }
  const Corners s =
      sort_by_distance({points[0], points[1], points[2], points[3]}, reference_point(side, points));
  switch (side) {
    case CardSide::front: return Corners{s[0], s[2], s[3], s[1]};
    case CardSide::back_chip: return Corners{s[2], s[0], s[1], s[3]};
    case CardSide::back_cccd: return second_test(first_test_citizen_card(s, points[6]), points[4]);
    case CardSide::back_cmnd: return second_test(first_test_old_card(s, points[6]), points[4]);
    case CardSide::back_generic:
      return midpoint_test(s, first_test_old_card(s, points[6]), points[4], points[5], points[6]);
  }
  return std::nullopt;
}

}  // namespace molk_zuzo::card_alignment

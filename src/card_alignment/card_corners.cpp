/*
 * Converts points between double and single precision and orders four corners by their distance
 * from a reference point, for the orientation rules.
 */
#include "card_alignment/card_corners.h"

#include <cmath>

namespace molk_zuzo::card_alignment {

double distance(plat::geo::Point a, plat::geo::Point b) {
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

plat::geo::Point to_double(cv::Point2f p) { return {p.x, p.y}; }

cv::Point2f to_single(plat::geo::Point p) {
  return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

Corners sort_by_distance(const InputCorners& corners, plat::geo::Point reference) {
  std::array<int, 4> order{0, 1, 2, 3};
  std::array<double, 4> distances{};
  for (int i = 0; i < 4; ++i) distances[i] = distance(corners[i], reference);
  // Insertion sort: stable, so equal distances keep the input order.
  for (int i = 1; i < 4; ++i) {
    for (int j = i; j > 0 && distances[order[j]] < distances[order[j - 1]]; --j) {
      std::swap(order[j], order[j - 1]);
    }
  }
  Corners sorted;
  // Each corner is narrowed to float only here, after sorting on the double distances, so corners
  // that differ beyond float precision still sort apart.
  for (int i = 0; i < 4; ++i) sorted[i] = to_single(corners[order[i]]);
  return sorted;
}

}  // namespace molk_zuzo::card_alignment

#pragma once
// Corner points of a card and the ordering of corners by their distance from a reference point.
// Plain functions without state; safe on any thread.

#include <array>

#include <opencv2/core/types.hpp>

#include <plat/geo/point.h>

namespace molk_zuzo::card_alignment {

// Four corners in single precision.
using Corners = std::array<cv::Point2f, 4>;
// The four corner centres as received, in double precision.
using InputCorners = std::array<plat::geo::Point, 4>;

// Euclidean distance in double precision.
double distance(plat::geo::Point a, plat::geo::Point b);
plat::geo::Point to_double(cv::Point2f p);
cv::Point2f to_single(plat::geo::Point p);

// The corners in ascending order of their distance from `reference`, the distances taken from the
// double input coordinates; corners at equal distance keep their input order.
// REQUIRES: finite coordinates.
Corners sort_by_distance(const InputCorners& corners, plat::geo::Point reference);

}  // namespace molk_zuzo::card_alignment

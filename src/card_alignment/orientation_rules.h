#pragma once
// Which detected corner becomes which corner of the upright card, by card side and type.
// Each aligner picks a reference point among its landmarks, sorts the corners by their distance
// from it (nearest first) and maps that order to the output order top-left, top-right,
// bottom-right, bottom-left; the old-card and citizen-card backs decide the mapping by on which
// side of the card their landmarks lie. Plain functions without state; safe on any thread.

#include <optional>
#include <vector>

#include <plat/geo/point.h>

#include "card_alignment/card_corners.h"

namespace molk_zuzo::card_alignment {

enum class CardSide {
  front,         // any card front; one landmark
  back_cmnd,     // old identity card back; three landmarks
  back_cccd,     // citizen identity card back; three landmarks, the second not read
  back_chip,     // chip citizen identity card back; three landmarks, the third not read
  back_generic,  // generic back; three landmarks
};

// The number of points the aligner reads: the four corners and its landmarks.
size_t points_read(CardSide side);

// The point by whose distance the corners are ordered: the front's landmark, the midpoint of the
// chip-card back's first two landmarks, the citizen-card back's third landmark, and for the
// old-card and generic backs the landmark nearest to the corner nearest to the landmarks'
// centroid (in single precision; ties go to the lower position).
// REQUIRES: points.size() >= points_read(side), the points read finite.
plat::geo::Point reference_point(CardSide side, const std::vector<plat::geo::Point>& points);

// The output corners top-left, top-right, bottom-right, bottom-left; none when a point the
// aligner reads is not finite, or so large that differences of coordinates overflow a float.
// REQUIRES: points.size() >= points_read(side).
std::optional<Corners> output_corners(CardSide side, const std::vector<plat::geo::Point>& points);

}  // namespace molk_zuzo::card_alignment

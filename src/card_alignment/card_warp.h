#pragma once
// The steps every aligner shares once the output corners are known: the card centre, the margin
// moved outwards around the corners, the homography and the perspective warp.
// Plain functions without state; safe on any thread.

#include <optional>

#include <opencv2/core/mat.hpp>

#include <plat/geo/point.h>

#include "card_alignment/card_corners.h"

namespace molk_zuzo::card_alignment {

// The point where the diagonals q0-q2 and q1-q3 meet; none when they are parallel or coincide.
std::optional<plat::geo::Point> card_centre(const Corners& q);

// Each corner moved away by the margin |centre - q0| / 3.8 along its direction from the centre,
// the x part stretched by 84/53, with signs fixed per output corner: top-left left and down,
// top-right left and up, bottom-right right and up, bottom-left right and down. None when the
// margin or a corner's distance from the centre is zero, or a value is not finite.
std::optional<Corners> corners_with_margin(const Corners& q, plat::geo::Point centre);

// The card with output corners q (top-left, top-right, bottom-right, bottom-left) warped from
// `frame` to `width` x 58/84 of `width` (truncated), outside the frame zero. None for degenerate
// geometry or an output without pixels.
std::optional<cv::Mat> warp_card(const cv::Mat& frame, double width, const Corners& q);

}  // namespace molk_zuzo::card_alignment

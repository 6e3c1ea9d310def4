#pragma once
// Alignment of a card in a frame matrix: the point-count rule of each aligner, the orientation
// rules and the warp. Plain functions without state; safe on any thread.

#include <optional>
#include <vector>

#include <opencv2/core/mat.hpp>

#include <plat/geo/point.h>

#include "card_alignment/orientation_rules.h"

namespace molk_zuzo::card_alignment {

// Whether the aligner of `side` works on `count` points: 5 for a front, 7 for the old-card,
// citizen-card and chip-card backs, 7 or more for the generic back.
bool accepts_point_count(CardSide side, size_t count);

// The card warped upright to `width` x 58/84 of `width` (truncated), of the frame's type. None
// when the point count does not fit or the corner geometry gives no card.
// May throw cv::Exception from the homography or the warp.
std::optional<cv::Mat> align_card(const cv::Mat& frame, double width, CardSide side,
                                  const std::vector<plat::geo::Point>& points);

}  // namespace molk_zuzo::card_alignment

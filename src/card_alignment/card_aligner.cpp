/*
 * Checks the point count for a card side, orders the output corners by the orientation rules and
 * warps the frame onto the card; a wrong count or failed corners give none.
 */
#include "card_alignment/card_aligner.h"

#include "card_alignment/card_warp.h"

namespace molk_zuzo::card_alignment {

bool accepts_point_count(CardSide side, size_t count) {
  if (side == CardSide::back_generic) return count >= points_read(side);
  return count == points_read(side);
}

std::optional<cv::Mat> align_card(const cv::Mat& frame, double width, CardSide side,
                                  const std::vector<plat::geo::Point>& points) {
  if (!accepts_point_count(side, points.size())) return std::nullopt;
  const auto corners = output_corners(side, points);
  if (!corners) return std::nullopt;
  return warp_card(frame, width, *corners);
}

}  // namespace molk_zuzo::card_alignment

/*
 * Draws synthetic card frames for the alignment tests and reads positions back from them.
 * draw_card paints the card body, the two bars and the landmark discs, mapping each through
 * frame_point, which applies the quarter turn at 4 pixels per card unit. It then lists the corner
 * and landmark centres through the same mapping, so the tests can compare them with what the
 * detector finds. centroid_of recovers a painted part's centre by its colour, and image_of wraps a
 * copy of a matrix as a platform image.
 */
#include "synthetic_card.h"

#include <opencv2/imgproc.hpp>

#include <plat/gfx/bitmap.h>

namespace molk_zuzo::testing {
namespace {

constexpr double kPixelsPerUnit = 4;
constexpr double kCardWidth = 84;
constexpr double kCardHeight = 53;

void fill_card_polygon(cv::Mat& frame, const std::vector<cv::Point2d>& card, cv::Point2d origin,
                       const cv::Scalar& colour) {
  std::vector<cv::Point> polygon;
  for (const auto& p : card) {
    const cv::Point2d f = frame_point(p, origin);
    // Vertices are rounded to whole pixels; the antialiased edge blends colours, which is one
    // reason centroid_of allows a tolerance.
    polygon.emplace_back(cvRound(f.x), cvRound(f.y));
  }
  cv::fillConvexPoly(frame, polygon, colour, cv::LINE_AA);
}

void fill_card_rect(cv::Mat& frame, cv::Point2d centre, double half_w, double half_h,
                    cv::Point2d origin, const cv::Scalar& colour) {
  fill_card_polygon(frame,
                    {{centre.x - half_w, centre.y - half_h}, {centre.x + half_w, centre.y - half_h},
                     {centre.x + half_w, centre.y + half_h}, {centre.x - half_w, centre.y + half_h}},
                    origin, colour);
}

}  // namespace

// Any other type text falls back to a single landmark at (14, 14).
CardLayout layout_for(const std::string& type) {
  if (type == "cmnd_ms") return {{{12, 14}, {12, 38}, {66, 40}}};
  if (type == "cccd_ms") return {{{14, 18}, {34, 18}, {66, 40}}};
  if (type == "cccd_chip_ms") return {{{62, 20}, {78, 20}, {34, 38}}};
  return {{{14, 14}}};
}

// Frame x is x0 + 4 * card y and frame y is y0 + 4 * (84 - card x); card (0, 0) maps to (x0, y0 +
// 336) and card (0, 53) to (x0 + 212, y0 + 336).
cv::Point2d frame_point(cv::Point2d card, cv::Point2d origin) {
  return {origin.x + card.y * kPixelsPerUnit, origin.y + (kCardWidth - card.x) * kPixelsPerUnit};
}

CardFrame draw_card(const CardLayout& layout, cv::Size size, cv::Point2d origin,
                    std::array<int, 4> corner_order) {
  const std::array<cv::Point2d, 4> corners{cv::Point2d(0, 0), cv::Point2d(kCardWidth, 0),
                                           cv::Point2d(kCardWidth, kCardHeight),
                                           cv::Point2d(0, kCardHeight)};
  CardFrame frame{cv::Mat(size, CV_8UC4, kBackground), {}};
  // The body is filled first, so the bars and discs drawn after it cover it.
  fill_card_polygon(frame.rgba, {corners.begin(), corners.end()}, origin, kCardBody);
  fill_card_rect(frame.rgba, kTopRightBarCentre, 7, 2.5, origin, kTopRightBar);
  fill_card_rect(frame.rgba, kBottomLeftBarCentre, 7, 2.5, origin, kBottomLeftBar);
  for (size_t i = 0; i < layout.landmarks.size(); ++i) {
    const cv::Point2d centre = frame_point(layout.landmarks[i], origin);
    // The radius is 4 card units, or 16 pixels; layout_for gives at most three landmarks, one for
    // each of the three colours.
    cv::circle(frame.rgba, cv::Point(cvRound(centre.x), cvRound(centre.y)),
               static_cast<int>(4 * kPixelsPerUnit), kLandmarkColours[i], cv::FILLED, cv::LINE_AA);
  }
  // Corners are listed in the caller's detector order, not in the drawing order.
  for (int corner : corner_order) {
    const cv::Point2d p = frame_point(corners[corner], origin);
    frame.points.push_back({p.x, p.y});
  }
  for (const auto& landmark : layout.landmarks) {
    const cv::Point2d p = frame_point(landmark, origin);
    frame.points.push_back({p.x, p.y});
  }
  return frame;
}

plat::gfx::Image image_of(const cv::Mat& rgba_or_grey) {
  // The clone keeps the image from sharing pixels with the caller's matrix.
  return plat::gfx::Image::from_bitmap(plat::gfx::Bitmap::make(rgba_or_grey.clone()));
}

std::optional<cv::Point2d> centroid_of(const cv::Mat& rgba, const cv::Scalar& colour) {
  cv::Mat mask;
  // The alpha range 0 to 255 ignores alpha, and each colour channel may differ by up to 12.
  cv::inRange(rgba, cv::Scalar(colour[0] - 12, colour[1] - 12, colour[2] - 12, 0),
              cv::Scalar(colour[0] + 12, colour[1] + 12, colour[2] + 12, 255), mask);
  const cv::Moments m = cv::moments(mask, true);
  // On a binary mask m00 is the pixel count, so fewer than 20 matching pixels give no centroid.
  if (m.m00 < 20) return std::nullopt;
  return cv::Point2d(m.m10 / m.m00, m.m01 / m.m00);
}

}  // namespace molk_zuzo::testing

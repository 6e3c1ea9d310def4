#pragma once
// Generated card frames for the alignment tests: a light card on a dark background, drawn the way
// the sensor of an upright phone sees a landscape card (turned a quarter turn, the card's top edge
// running up the left side of the frame), with coloured landmark discs and two orientation bars.
// Card coordinates are in units of an 84 x 53 card, origin at its top-left corner.

#include <array>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include <plat/geo/point.h>
#include <plat/gfx/image.h>

namespace molk_zuzo::testing {

// Colours (R, G, B) of the card's parts; landmark i has kLandmarkColours[i].
inline const cv::Scalar kBackground(30, 30, 30, 255);
inline const cv::Scalar kCardBody(200, 200, 200, 255);
inline const std::array<cv::Scalar, 3> kLandmarkColours{
    cv::Scalar(220, 0, 0, 255), cv::Scalar(220, 220, 0, 255), cv::Scalar(220, 0, 220, 255)};
// A bar near the card's top-right corner and one near its bottom-left corner.
inline const cv::Scalar kTopRightBar(0, 180, 0, 255);
inline const cv::Scalar kBottomLeftBar(0, 0, 200, 255);
inline const cv::Point2d kTopRightBarCentre(73, 6.5);
inline const cv::Point2d kBottomLeftBarCentre(13, 47.5);

struct CardLayout {
  std::vector<cv::Point2d> landmarks;  // card coordinates, in the detector's order
};

// The landmark layout of each card type by its type text.
CardLayout layout_for(const std::string& type);

struct CardFrame {
  cv::Mat rgba;  // CV_8UC4, R, G, B, A
  // Corner centres in the given detector order, then the landmark centres, in frame pixels.
  std::vector<plat::geo::Point> points;
};

// Draws a card 4 pixels per unit into a frame of `size`, its top-left corner at frame pixel
// (x0, y0 + 336) and its top-right corner at (x0, y0). `corner_order` lists the card corners
// (0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left) in the detector's order.
CardFrame draw_card(const CardLayout& layout, cv::Size size, cv::Point2d origin,
                    std::array<int, 4> corner_order);

// Frame pixel of a card coordinate in a frame drawn by `draw_card` at `origin`.
cv::Point2d frame_point(cv::Point2d card, cv::Point2d origin);

plat::gfx::Image image_of(const cv::Mat& rgba_or_grey);

// Centroid of the pixels within 12 of `colour` in each of R, G, B; none when there are fewer
// than 20.
std::optional<cv::Point2d> centroid_of(const cv::Mat& rgba, const cv::Scalar& colour);

}  // namespace molk_zuzo::testing

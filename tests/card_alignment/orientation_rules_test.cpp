// Corner ordering, reference points and the outward margin, below the public operations.

#include "card_alignment/orientation_rules.h"

#include <gtest/gtest.h>

#include "card_alignment/card_warp.h"

namespace molk_zuzo::card_alignment {
namespace {

using plat::geo::Point;

TEST(CornerOrderTest, EqualDistancesKeepTheInputOrder) {
  struct Case {
    InputCorners corners;
    Point reference;
    std::array<int, 4> expected;  // input positions, nearest first
  };
  const std::vector<Case> cases{
      {{{{10, 0}, {0, 10}, {-10, 0}, {0, -10}}}, {0, 0}, {0, 1, 2, 3}},
      {{{{0, 30}, {20, 0}, {0, 20}, {-20, 0}}}, {0, 0}, {1, 2, 3, 0}},
      {{{{5, 5}, {1, 1}, {5, 5}, {1, 1}}}, {0, 0}, {1, 3, 0, 2}},
      {{{{3, 4}, {4, 3}, {0, 6}, {-5, 0}}}, {0, 0}, {0, 1, 3, 2}},
  };
  for (const auto& c : cases) {
    const Corners sorted = sort_by_distance(c.corners, c.reference);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(sorted[i], to_single(c.corners[c.expected[i]])) << "position " << i;
    }
  }
}

TEST(CornerOrderTest, DistancesComeFromTheDoubleInput) {
  // In single precision both corners lie on the reference's x and the first is the nearer; in
  // the double input the second is.
  const InputCorners corners{{{16777216.75, 0}, {16777216.25, 1e-9}, {0, 100}, {0, 200}}};
  const Point reference{16777216.0, 0};
  ASSERT_EQ(static_cast<float>(corners[0].x), static_cast<float>(reference.x));
  ASSERT_EQ(static_cast<float>(corners[1].x), static_cast<float>(reference.x));
  const Corners sorted = sort_by_distance(corners, reference);
  EXPECT_EQ(sorted[0], to_single(corners[1]));
  EXPECT_EQ(sorted[1], to_single(corners[0]));
}

TEST(ReferencePointTest, EachAlignerPicksItsReference) {
  const std::vector<Point> corners{{0, 0}, {84, 0}, {84, 53}, {0, 53}};
  auto with = [&](std::vector<Point> landmarks) {
    auto points = corners;
    points.insert(points.end(), landmarks.begin(), landmarks.end());
    return points;
  };
  struct Case {
    const char* name;
    CardSide side;
    std::vector<Point> points;
    Point expected;
  };
  const std::vector<Case> cases{
      {"front: the landmark", CardSide::front, with({{14, 14}}), {14, 14}},
      {"chip back: midpoint of the first two", CardSide::back_chip,
       with({{60, 20}, {80, 21}, {1, 1}}), {70, 20.5}},
      {"citizen back: the third", CardSide::back_cccd, with({{1, 1}, {2, 2}, {66, 40}}),
       {66, 40}},
      {"old back: nearest to the corner nearest the centroid", CardSide::back_cmnd,
       with({{70, 40}, {60, 30}, {80, 50}}), {80, 50}},
      {"old back: landmarks tied, the earlier one", CardSide::back_cmnd,
       with({{10, 5}, {5, 10}, {30, 30}}), {10, 5}},
      {"old back: later landmarks tied, the earlier of them", CardSide::back_generic,
       with({{40, 26}, {74, 53}, {84, 43}}), {74, 53}},
      // The centroid (42, 26.5) lies as far from every corner: the first corner wins.
      {"old back: corners tied, the first corner", CardSide::back_cmnd,
       with({{42, 26.5}, {5, 5}, {79, 48}}), {5, 5}},
      {"old back: the reference in single precision", CardSide::back_cmnd,
       with({{0.1, 0.2}, {42, 26}, {42, 27}}),
       {static_cast<float>(0.1), static_cast<float>(0.2)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reference_point(c.side, c.points), c.expected) << c.name;
  }
}

TEST(GenericBackTest, LandmarkTestsDecideTheOrder) {
  struct Case {
    const char* name;
    std::vector<Point> points;
    std::array<int, 4> expected;  // positions in s (corners nearest the reference first)
  };
  const std::vector<Case> cases{
      // p6 on the corner s0: the first test's angle at s0 is undefined, so the test is false;
      // p6 level with the landmarks' midpoint: no replacement.
      {"landmark on a corner, on the midpoint",
       {{0, 0}, {84, 0}, {84, 53}, {0, 53}, {84, 40}, {84, 66}, {84, 53}},
       {1, 3, 2, 0}},
      // A square turned by 45 degrees: |dx| equals |dy|, so the x coordinates decide, and p6
      // left of the midpoint replaces the order.
      {"equal offsets compare x",
       {{0, 30}, {30, 0}, {60, 30}, {30, 60}, {40, 20}, {40, 40}, {10, 25}},
       {2, 0, 1, 3}},
  };
  for (const auto& c : cases) {
    const Corners s = sort_by_distance({c.points[0], c.points[1], c.points[2], c.points[3]},
                                       reference_point(CardSide::back_generic, c.points));
    const auto q = output_corners(CardSide::back_generic, c.points);
    ASSERT_TRUE(q.has_value()) << c.name;
    for (int i = 0; i < 4; ++i) EXPECT_EQ((*q)[i], s[c.expected[i]]) << c.name << ", Q" << i;
  }
}

TEST(OutwardMarginTest, MovesCornersOutwardsForACardAsTheSensorSeesIt) {
  // Output corners top-left, top-right, bottom-right, bottom-left of a card turned a quarter
  // turn: its top-left at the frame's bottom left, its top-right at the frame's top left.
  const Corners q{cv::Point2f(100, 436), cv::Point2f(100, 100), cv::Point2f(312, 100),
                  cv::Point2f(312, 436)};
  const auto centre = card_centre(q);
  ASSERT_TRUE(centre.has_value());
  EXPECT_DOUBLE_EQ(centre->x, 206);
  EXPECT_DOUBLE_EQ(centre->y, 268);
  const auto moved = corners_with_margin(q, *centre);
  ASSERT_TRUE(moved.has_value());
  const double margin = std::hypot(106, 168) / 3.8;
  for (int i = 0; i < 4; ++i) {
    const cv::Point2d from_centre(q[i].x - centre->x, q[i].y - centre->y);
    const cv::Point2d move((*moved)[i].x - q[i].x, (*moved)[i].y - q[i].y);
    EXPECT_GT(from_centre.dot(move), 0) << "corner " << i;
    EXPECT_NEAR(move.x, from_centre.x / std::hypot(106, 168) * margin * 84 / 53, 1e-3);
    EXPECT_NEAR(move.y, from_centre.y / std::hypot(106, 168) * margin, 1e-3);
  }
}

TEST(OutwardMarginTest, UprightCardInTheFrameIsMovedAcrossNotOutwards) {
  // Drawn upright, the top-left corner is moved down into the card and the bottom-right one up.
  const Corners q{cv::Point2f(100, 100), cv::Point2f(436, 100), cv::Point2f(436, 312),
                  cv::Point2f(100, 312)};
  const auto moved = corners_with_margin(q, *card_centre(q));
  ASSERT_TRUE(moved.has_value());
  EXPECT_GT((*moved)[0].y, q[0].y);
  EXPECT_LT((*moved)[2].y, q[2].y);
}

TEST(CardCentreTest, VerticalFirstDiagonalTakesTheSecondOne) {
  const Corners q{cv::Point2f(200, 400), cv::Point2f(50, 150), cv::Point2f(200, 100),
                  cv::Point2f(350, 350)};
  const auto centre = card_centre(q);
  ASSERT_TRUE(centre.has_value());
  EXPECT_DOUBLE_EQ(centre->x, 200);
  EXPECT_DOUBLE_EQ(centre->y, 250);
}

}  // namespace
}  // namespace molk_zuzo::card_alignment

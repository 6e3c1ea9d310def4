// Card alignment through the public operations, on generated card frames.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <plat/dispatch/queue.h>
#include <plat/dispatch/semaphore.h>
#include <plat/gfx/bitmap.h>

#include <molk_zuzo/card_alignment/opencv_wrapper.h>

#include "synthetic_card.h"

namespace molk_zuzo {
namespace {

using plat::geo::Point;
using plat::gfx::Image;
using testing::CardFrame;

// Frame size every card is drawn into unless a test picks another.
const cv::Size kFrameSize(720, 480);
// Where the synthetic card is placed in the frame.
const cv::Point2d kOrigin(250, 70);

// The image's bitmap pixels, so results can be compared and sampled directly.
const cv::Mat& pixels(const Image& image) { return image.bitmap()->pixels(); }

// True only when size and type match and no element differs, since NORM_INF gives the largest
// absolute difference.
bool identical(const Image& a, const Image& b) {
  const cv::Mat& pa = pixels(a);
  const cv::Mat& pb = pixels(b);
  return pa.size() == pb.size() && pa.type() == pb.type() && cv::norm(pa, pb, cv::NORM_INF) == 0;
}

// Whether the part of the card at `card` (card coordinates) has come out in the same quadrant of
// the result as it has on the upright card.
::testing::AssertionResult in_upright_quadrant(const cv::Mat& result, const cv::Scalar& colour,
                                               cv::Point2d card) {
  // Finds where the marker colour landed in the result. A colour that is missing entirely fails,
  // rather than being placed in any quadrant.
  const auto centre = testing::centroid_of(result, colour);
  if (!centre) return ::testing::AssertionFailure() << "colour not found in the result";
  // The result is split at its centre and the card point at x = 42 and y = 26.5 in card
  // coordinates; both must fall on the same sides.
  const bool left = centre->x < result.cols / 2.0;
  const bool top = centre->y < result.rows / 2.0;
  if (left != (card.x < 42) || top != (card.y < 26.5)) {
    return ::testing::AssertionFailure() << "found at (" << centre->x << ", " << centre->y
                                         << ") of " << result.cols << " x " << result.rows;
  }
  return ::testing::AssertionSuccess();
}

// One card type, with the order the detector reports its corners in.
struct TypeCase {
  std::string type;
  std::array<int, 4> corner_order;  // detector order of the card corners TL, TR, BR, BL
};

class AlignCardTypeTest : public ::testing::TestWithParam<TypeCase> {};

// Corners arrive in a different order for each type, yet the card must come out upright, with the
// landmarks and both bars in the quadrants they have on the upright card.
TEST_P(AlignCardTypeTest, CardComesOutUprightAtCardProportions) {
  const auto& param = GetParam();
  const auto layout = testing::layout_for(param.type);
  const CardFrame frame = testing::draw_card(layout, kFrameSize, kOrigin, param.corner_order);
  const Image input = testing::image_of(frame.rgba);

  const Image result = OpenCVWrapper::align_id_card(input, frame.points, param.type);

  // A new image is expected; getting the input object itself back is how the aligner reports that
  // it did not align.
  ASSERT_FALSE(result.same_object(input));
  const cv::Mat& out = pixels(result);
  // The width follows the 720-pixel frame, and the height is 720 x 58 / 84 = 497.14, truncated to
  // 497, in four-channel 8-bit pixels.
  EXPECT_EQ(out.cols, 720);
  EXPECT_EQ(out.rows, 497);
  EXPECT_EQ(out.type(), CV_8UC4);
  const cv::Vec4b centre = out.at<cv::Vec4b>(out.rows / 2, out.cols / 2);
  // The centre must show the card body as opaque grey 200.
  EXPECT_EQ(centre, cv::Vec4b(200, 200, 200, 255));
  for (size_t i = 0; i < layout.landmarks.size(); ++i) {
    EXPECT_TRUE(in_upright_quadrant(out, testing::kLandmarkColours[i], layout.landmarks[i]))
        << "landmark " << i;
  }
  EXPECT_TRUE(in_upright_quadrant(out, testing::kTopRightBar, testing::kTopRightBarCentre));
  EXPECT_TRUE(in_upright_quadrant(out, testing::kBottomLeftBar, testing::kBottomLeftBarCentre));
}

// Each type is paired with a different corner order, and each test is named by its type text.
INSTANTIATE_TEST_SUITE_P(
    EveryCardType, AlignCardTypeTest,
    ::testing::Values(TypeCase{"cmnd_mt", {0, 1, 2, 3}}, TypeCase{"cmnd_ms", {2, 0, 3, 1}},
                      TypeCase{"cccd_mt", {3, 2, 1, 0}}, TypeCase{"cccd_ms", {1, 3, 0, 2}},
                      TypeCase{"cccd_chip_mt", {1, 2, 3, 0}},
                      TypeCase{"cccd_chip_ms", {3, 0, 2, 1}}),
    [](const auto& info) { return info.param.type; });

// Each case gives a type a point list that does not fit it, such as the empty list, back points
// with no type, or eight points for cccd_ms. Every one must come back as the input object itself.
TEST(AlignCardTest, PointCountThatDoesNotFitGivesBackTheInputObject) {
  const CardFrame front =
      testing::draw_card(testing::layout_for("cmnd_mt"), kFrameSize, kOrigin, {0, 1, 2, 3});
  const CardFrame back =
      testing::draw_card(testing::layout_for("cmnd_ms"), kFrameSize, kOrigin, {0, 1, 2, 3});
  const Image image = testing::image_of(front.rgba);
  struct Case {
    std::optional<std::string> type;
    std::vector<Point> points;
  };
  const std::vector<Case> cases{
      {"cmnd_mt", back.points},        {"cccd_chip_mt", {}},
      {"cmnd_ms", front.points},       {"cccd_ms", front.points},
      {"cccd_chip_ms", front.points},  {std::nullopt, back.points},
      {"cccd_ms", std::vector<Point>(8, Point{1, 1})},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(OpenCVWrapper::align_id_card(image, c.points, c.type).same_object(image))
        << c.type.value_or("(none)") << " with " << c.points.size() << " points";
  }
  // The generic back aligner must refuse the front's points as well.
  EXPECT_TRUE(OpenCVWrapper::align_back_id_card(image, front.points).same_object(image));
}

// Three landmarks placed so that each back aligner turns the card a different way. The asserts
// make sure the three results can be told apart before the test checks which one each type text
// picks.
TEST(AlignCardTest, TypeTextSelectsTheAligner) {
  // A back whose three aligners turn three different ways.
  const testing::CardLayout layout{{{62, 20}, {78, 20}, {20, 30}}};
  const CardFrame back = testing::draw_card(layout, kFrameSize, kOrigin, {0, 1, 2, 3});
  const Image image = testing::image_of(back.rgba);
  const Image cmnd = OpenCVWrapper::align_back_cmnd(image, back.points);
  const Image cccd = OpenCVWrapper::align_back_cccd(image, back.points);
  const Image chip = OpenCVWrapper::align_back_chip(image, back.points);
  ASSERT_FALSE(identical(cmnd, cccd));
  ASSERT_FALSE(identical(cmnd, chip));
  ASSERT_FALSE(identical(cccd, chip));
  // Each back type text must give exactly the output of its own aligner.
  EXPECT_TRUE(identical(OpenCVWrapper::align_id_card(image, back.points, "cmnd_ms"), cmnd));
  EXPECT_TRUE(identical(OpenCVWrapper::align_id_card(image, back.points, "cccd_ms"), cccd));
  EXPECT_TRUE(identical(OpenCVWrapper::align_id_card(image, back.points, "cccd_chip_ms"), chip));

  const CardFrame front =
      testing::draw_card(testing::layout_for("cccd_mt"), kFrameSize, kOrigin, {2, 3, 0, 1});
  const Image front_image = testing::image_of(front.rgba);
  const Image expected = OpenCVWrapper::align_front_id_card(front_image, front.points, "cccd_mt");
  // Texts that are not one of the three back names must all give the front result. These include
  // uppercase "CMND_MS", empty text, arbitrary text and no text, and the front aligner must also
  // ignore whatever text it gets.
  const std::vector<std::optional<std::string>> front_texts{
      "cmnd_mt", "cccd_mt", "cccd_chip_mt", "CMND_MS", "", "anything", std::nullopt};
  for (const auto& text : front_texts) {
    EXPECT_TRUE(identical(OpenCVWrapper::align_id_card(front_image, front.points, text), expected))
        << text.value_or("(none)");
    EXPECT_TRUE(
        identical(OpenCVWrapper::align_front_id_card(front_image, front.points, text), expected))
        << text.value_or("(none)");
  }
}

// Height is the frame width times 58 / 84, truncated: 1080 -> 745.7 -> 745 and 641 -> 442.6 ->
// 442.
TEST(AlignCardTest, OutputIsAsWideAsTheFrameAndFiftyEightEightyFourthsHigh) {
  const std::vector<std::pair<cv::Size, cv::Size>> cases{
      {{720, 480}, {720, 497}}, {{1080, 720}, {1080, 745}}, {{641, 480}, {641, 442}}};
  for (const auto& [frame_size, expected] : cases) {
    const CardFrame frame =
        testing::draw_card(testing::layout_for("cmnd_mt"), frame_size, kOrigin, {0, 1, 2, 3});
    const Image result = OpenCVWrapper::align_id_card(testing::image_of(frame.rgba), frame.points,
                                                      "cmnd_mt");
    EXPECT_EQ(pixels(result).size(), expected) << frame_size;
  }
}

TEST(AlignCardTest, PartOutsideTheFrameComesOutZero) {
  // The card's top edge on the frame's left border: the margin reaches past it.
  const CardFrame frame = testing::draw_card(testing::layout_for("cmnd_mt"), kFrameSize,
                                             cv::Point2d(0, 70), {0, 1, 2, 3});
  const Image result =
      OpenCVWrapper::align_id_card(testing::image_of(frame.rgba), frame.points, "cmnd_mt");
  const cv::Mat& out = pixels(result);
  // (2, 2) and (2, cols - 3) lie near the result's top-left and top-right corners, which are
  // sampled from outside the frame, so all four channels must be zero.
  EXPECT_EQ(out.at<cv::Vec4b>(2, 2), cv::Vec4b(0, 0, 0, 0));
  EXPECT_EQ(out.at<cv::Vec4b>(2, out.cols - 3), cv::Vec4b(0, 0, 0, 0));
  EXPECT_EQ(out.at<cv::Vec4b>(out.rows / 2, out.cols / 2), cv::Vec4b(200, 200, 200, 255));
}

// The generic back aligner must ignore points after the seventh; two extra points, one far across
// the frame, leave its output unchanged.
TEST(AlignCardTest, GenericBackUsesTheFirstSevenPoints) {
  const CardFrame frame =
      testing::draw_card(testing::layout_for("cmnd_ms"), kFrameSize, kOrigin, {0, 1, 2, 3});
  const Image image = testing::image_of(frame.rgba);
  const Image seven = OpenCVWrapper::align_back_id_card(image, frame.points);
  ASSERT_FALSE(seven.same_object(image));
  std::vector<Point> more = frame.points;
  more.push_back({1, 2});
  more.push_back({700, 400});
  EXPECT_TRUE(identical(OpenCVWrapper::align_back_id_card(image, more), seven));
}

// cccd_chip_ms must not read index 6 and cccd_ms must not read index 5, so a frame corner, an edge
// point or NaN there must not change a single pixel.
TEST(AlignCardTest, PointsAnAlignerDoesNotReadDoNotChangeItsResult) {
  struct Case {
    std::string type;
    size_t unread;
  };
  for (const Case& c : {Case{"cccd_chip_ms", 6}, Case{"cccd_ms", 5}}) {
    const CardFrame frame =
        testing::draw_card(testing::layout_for(c.type), kFrameSize, kOrigin, {0, 1, 2, 3});
    const Image image = testing::image_of(frame.rgba);
    const Image expected = OpenCVWrapper::align_id_card(image, frame.points, c.type);
    for (const Point moved : {Point{0, 0}, Point{719, 10}, Point{std::nan(""), 3}}) {
      auto points = frame.points;
      points[c.unread] = moved;
      EXPECT_TRUE(identical(OpenCVWrapper::align_id_card(image, points, c.type), expected))
          << c.type;
    }
  }
}

TEST(AlignCardTest, VerticalFirstDiagonalIsAnOrdinaryPosition) {
  // A card turned so that its top-left and bottom-right corners share one x: the diagonal
  // Q0-Q2 is vertical.
  const CardFrame upright =
      testing::draw_card(testing::layout_for("cmnd_mt"), kFrameSize, kOrigin, {0, 1, 2, 3});
  const cv::Point2d tl(upright.points[0].x, upright.points[0].y);
  const cv::Point2d br(upright.points[2].x, upright.points[2].y);
  const cv::Point2d centre = (tl + br) * 0.5;
  // The angle that makes the top-left to bottom-right diagonal vertical, atan of -dx / dy,
  // converted to the degrees getRotationMatrix2D takes.
  const double angle = std::atan(-(br.x - tl.x) / (br.y - tl.y)) * 180 / CV_PI;
  const cv::Mat rotation = cv::getRotationMatrix2D(centre, angle, 1.0);
  cv::Mat turned;
  // The uncovered part of the frame is filled with the test background.
  cv::warpAffine(upright.rgba, turned, rotation, upright.rgba.size(), cv::INTER_LINEAR,
                 cv::BORDER_CONSTANT, testing::kBackground);
  std::vector<Point> points;
  // Moves each detected point by the same 2 x 3 affine matrix: x' = a00 x + a01 y + a02, and
  // likewise for y.
  for (const Point& p : upright.points) {
    const double x = rotation.at<double>(0, 0) * p.x + rotation.at<double>(0, 1) * p.y +
                     rotation.at<double>(0, 2);
    const double y = rotation.at<double>(1, 0) * p.x + rotation.at<double>(1, 1) * p.y +
                     rotation.at<double>(1, 2);
    points.push_back({x, y});
  }
  // Rounding leaves the two x values only nearly equal, so they are made exactly equal. The next
  // assert confirms they stay equal after conversion to float, so the diagonal is exactly
  // vertical.
  ASSERT_NEAR(points[0].x, points[2].x, 1e-6);
  points[2].x = points[0].x;
  ASSERT_EQ(static_cast<float>(points[0].x), static_cast<float>(points[2].x));

  const Image input = testing::image_of(turned);
  const Image result = OpenCVWrapper::align_id_card(input, points, "cmnd_mt");

  ASSERT_FALSE(result.same_object(input));
  const cv::Mat& out = pixels(result);
  EXPECT_EQ(out.at<cv::Vec4b>(out.rows / 2, out.cols / 2), cv::Vec4b(200, 200, 200, 255));
  // Landmark 0, at card point (14, 14), must end up top-left.
  EXPECT_TRUE(in_upright_quadrant(out, testing::kLandmarkColours[0], {14, 14}));
}

// Point sets that give no usable geometry must give back the input object. These include NaN,
// infinity, and 1e300, which is past the float range.
TEST(AlignCardTest, DegenerateGeometryGivesBackTheInputObject) {
  const CardFrame frame =
      testing::draw_card(testing::layout_for("cmnd_mt"), kFrameSize, kOrigin, {0, 1, 2, 3});
  const Image image = testing::image_of(frame.rgba);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<Point> points;
  };
  const std::vector<Case> cases{
      {"all points coincide", std::vector<Point>(5, Point{300, 200})},
      {"corners on one line", {{100, 100}, {200, 100}, {300, 100}, {400, 100}, {90, 100}}},
      {"parallel diagonals", {{110, 100}, {115, 105}, {125, 105}, {140, 100}, {100, 100}}},
      {"two corners coincide", {{100, 100}, {100, 100}, {400, 300}, {100, 300}, {90, 95}}},
      {"corner not finite", {{nan, 100}, {300, 100}, {300, 300}, {100, 300}, {90, 95}}},
      {"landmark not finite", {{100, 100}, {300, 100}, {300, 300}, {100, 300}, {inf, 95}}},
      {"beyond single precision", {{1e300, 100}, {300, 100}, {300, 300}, {100, 300}, {90, 95}}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(OpenCVWrapper::align_id_card(image, c.points, "cccd_mt").same_object(image))
        << c.name;
  }
  // A 1 x 1 image given a valid point set must also come back unchanged.
  const Image tiny = testing::image_of(cv::Mat(1, 1, CV_8UC4, testing::kCardBody));
  EXPECT_TRUE(OpenCVWrapper::align_id_card(tiny, frame.points, "cccd_mt").same_object(tiny));
}

// Six aligns and blur checks running at once on a global queue must each match a single call made
// alone.
TEST(AlignCardTest, CallsOnSeveralQueuesAtOnceAgreeWithASingleCall) {
  const CardFrame frame =
      testing::draw_card(testing::layout_for("cccd_ms"), kFrameSize, kOrigin, {3, 1, 0, 2});
  const Image image = testing::image_of(frame.rgba);
  const Image expected = OpenCVWrapper::align_id_card(image, frame.points, "cccd_ms");
  const bool expected_blurred = OpenCVWrapper::is_blurred_image(image, 10);
  constexpr int kCalls = 6;
  std::vector<std::optional<Image>> results(kCalls);
  // char rather than bool, because std::vector<bool> packs elements into bits and concurrent
  // writes to neighbouring slots would touch the same byte.
  std::vector<char> blurred(kCalls);
  plat::dispatch::Semaphore done;
  for (int i = 0; i < kCalls; ++i) {
    // i is captured by value so each task writes its own slot. The rest is captured by reference,
    // which holds because the test waits for every task before returning.
    plat::dispatch::Queue::global(plat::dispatch::QoS::default_qos)->async([&, i] {
      results[i] = OpenCVWrapper::align_id_card(image, frame.points, "cccd_ms");
      blurred[i] = OpenCVWrapper::is_blurred_image(image, 10);
      done.signal();
    });
  }
  // One wait per signal, so all six tasks have finished before any result is read.
  for (int i = 0; i < kCalls; ++i) done.wait();
  for (int i = 0; i < kCalls; ++i) {
    EXPECT_TRUE(identical(*results[i], expected)) << "call " << i;
    EXPECT_EQ(static_cast<bool>(blurred[i]), expected_blurred) << "call " << i;
  }
}

}  // namespace
}  // namespace molk_zuzo

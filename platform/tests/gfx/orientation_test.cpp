/*
 * Checks the eight orientations an Image can carry over a shared bitmap. It covers the point size
 * each one gives, how a horizontal flip maps one orientation to another, and whether drawing
 * through an ImageContext puts each pixel where upright_transform says. It also covers how
 * followed_by composes two orientations and how orientation_turning_as recovers one from a
 * transform. Finally it checks Image identity under copying and how Bitmap::cropped clips a rect
 * to the bitmap.
 */
#include <plat/gfx/orientation.h>

#include <gtest/gtest.h>

#include <plat/gfx/image.h>
#include <plat/gfx/image_context.h>
#include <plat/gfx/opencv_bridge.h>

namespace plat::gfx {
namespace {

struct OrientationCase {
  Orientation orientation;
  geo::Size size;  // of a 40 x 20 bitmap at scale 2
  Orientation flipped;
};

// A 40 x 20 bitmap at scale 2 is 20 x 10 points. The four quarter-turn orientations, left and
// right mirrored or not, swap this to 10 x 20. Each row's flip partner lists that row back, so
// flipping twice returns the start.
const OrientationCase orientation_cases[] = {
    {Orientation::up, {20, 10}, Orientation::up_mirrored},
    {Orientation::down, {20, 10}, Orientation::down_mirrored},
    {Orientation::left, {10, 20}, Orientation::right_mirrored},
    {Orientation::right, {10, 20}, Orientation::left_mirrored},
    {Orientation::up_mirrored, {20, 10}, Orientation::up},
    {Orientation::down_mirrored, {20, 10}, Orientation::down},
    {Orientation::left_mirrored, {10, 20}, Orientation::right},
    {Orientation::right_mirrored, {10, 20}, Orientation::left},
};

TEST(Orientation, SizeAndHorizontalFlipOverAllEight) {
  const auto bitmap = Bitmap::make(cv::Mat(20, 40, CV_8UC4, cv::Scalar(1, 2, 3, 255)));
  for (const OrientationCase& c : orientation_cases) {
    SCOPED_TRACE(static_cast<int>(c.orientation));
    const Image image = Image::from_bitmap(bitmap, 2.0, c.orientation);
    EXPECT_EQ(image.size(), c.size);
    const Image flipped = image.horizontally_flipped();
    EXPECT_EQ(flipped.orientation(), c.flipped);
    // A flip changes only the orientation: the bitmap is shared and the size kept, yet the result
    // is a distinct object.
    EXPECT_EQ(flipped.bitmap(), bitmap);
    EXPECT_EQ(flipped.size(), c.size);
    EXPECT_FALSE(flipped.same_object(image));
    EXPECT_EQ(flipped.horizontally_flipped().orientation(), c.orientation);
  }
}

TEST(Orientation, DrawingPutsEveryPixelWhereTheTransformSays) {
  // A 3 x 2 bitmap of distinct pixels drawn upright at unit scale: each pixel must land where
  // upright_transform sends its centre, for every orientation.
  cv::Mat src(2, 3, CV_8UC4);
  // Pixel i sits at row i / 3, column i % 3 with red 10 + i, so all six differ and any misplaced
  // pixel shows.
  for (int i = 0; i < 6; ++i) src.at<cv::Vec4b>(i / 3, i % 3) = {uint8_t(10 + i), 0, 0, 255};
  const auto bitmap = Bitmap::make(src);
  for (Orientation o : all_orientations) {
    SCOPED_TRACE(static_cast<int>(o));
    const Image image = Image::from_bitmap(bitmap, 1.0, o);
    // The context takes the upright size, so a turned image fills it exactly.
    ImageContext context(image.size());
    ASSERT_TRUE(context.canvas());
    context.canvas()->draw(image, {{0, 0}, image.size()});
    const cv::Mat drawn = to_mat(*context.image(), true);
    const geo::Transform t = upright_transform({3, 2}, o);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        // Mapping a pixel's centre rather than its corner lands strictly inside one target pixel,
        // so truncating picks that pixel unambiguously.
        const geo::Point p = t.apply({x + 0.5, y + 0.5});
        EXPECT_EQ(drawn.at<cv::Vec4b>(static_cast<int>(p.y), static_cast<int>(p.x)),
                  src.at<cv::Vec4b>(y, x));
      }
    }
  }
}

TEST(Orientation, FollowedByComposesTurns) {
  // Two right turns make down, right then left cancels, and mirroring twice cancels.
  EXPECT_EQ(followed_by(Orientation::right, Orientation::right), Orientation::down);
  EXPECT_EQ(followed_by(Orientation::right, Orientation::left), Orientation::up);
  EXPECT_EQ(followed_by(Orientation::up_mirrored, Orientation::up_mirrored), Orientation::up);
  // A right turn followed by a horizontal mirror gives left_mirrored.
  EXPECT_EQ(followed_by(Orientation::right, Orientation::up_mirrored), Orientation::left_mirrored);
  // up is the identity when it comes first.
  for (Orientation o : all_orientations) EXPECT_EQ(followed_by(Orientation::up, o), o);
}

TEST(Orientation, TurningAsFindsTheOrientationOfALinearPart) {
  for (Orientation o : all_orientations) {
    geo::Transform t = upright_transform({5, 3}, o);
    // Only the linear part decides the orientation, so shifting the translation must not change
    // the answer.
    t.tx += 7;  // the offset does not matter
    EXPECT_EQ(orientation_turning_as(t), o);
  }
  // A uniform scale by 2, and a 45-degree turn scaled by about 0.71, match none of the eight
  // orientations, so the result is nullopt.
  EXPECT_EQ(orientation_turning_as({2, 0, 0, 2, 0, 0}), std::nullopt);
  EXPECT_EQ(orientation_turning_as({0.5, 0.5, -0.5, 0.5, 0, 0}), std::nullopt);
}

TEST(Image, CopiesReferToTheSameObject) {
  const auto bitmap = Bitmap::make(cv::Mat(2, 2, CV_8UC4, cv::Scalar::all(0)));
  const Image a = Image::from_bitmap(bitmap);
  const Image copy = a;
  EXPECT_TRUE(copy.same_object(a));
  // Copying an Image keeps its identity. A second from_bitmap call over the same bitmap makes a
  // new object.
  EXPECT_FALSE(Image::from_bitmap(bitmap).same_object(a));
}

TEST(Bitmap, CropIntersectsWithTheBounds) {
  cv::Mat m(10, 20, CV_8UC4, cv::Scalar::all(0));
  m.at<cv::Vec4b>(5, 15) = {9, 9, 9, 255};
  const auto bitmap = Bitmap::make(m);
  // From (15, 5) in a 20 x 10 bitmap only 5 x 5 remains, so the 100 x 100 request is cut to that,
  // with the marked pixel at its corner.
  const auto crop = bitmap->cropped({15, 5, 100, 100});
  ASSERT_TRUE(crop);
  EXPECT_EQ(crop->width(), 5);
  EXPECT_EQ(crop->height(), 5);
  EXPECT_EQ(crop->pixels().at<cv::Vec4b>(0, 0), cv::Vec4b(9, 9, 9, 255));
  // The span from x 2.5 to 4.5 grows outward to whole pixels 2 to 5, which is width 3.
  EXPECT_EQ(bitmap->cropped({2.5, 1.5, 2, 2})->width(), 3);  // made integral
  // A rect entirely outside, zero-sized, infinite or NaN gives no bitmap.
  EXPECT_FALSE(bitmap->cropped({30, 0, 5, 5}));
  EXPECT_FALSE(bitmap->cropped({0, 0, 0, 5}));
  EXPECT_FALSE(bitmap->cropped({0, 0, std::numeric_limits<double>::infinity(), 5}));
  EXPECT_FALSE(bitmap->cropped({std::nan(""), 0, 5, 5}));
}

}  // namespace
}  // namespace plat::gfx

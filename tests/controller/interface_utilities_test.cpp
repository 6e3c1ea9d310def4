/*
 * Exercises small controller helpers against simulated UI and graphics state: the frame
 * orientation chosen from device, interface and camera position, the debug rectangle, image
 * rotation, conversion of images into ARGB pixel buffers, colour lightening, MIME types and error
 * codes. Simulated failures are armed per call with the fail_next_ functions. TearDown resets both
 * simulators so no setting leaks into the next test.
 */
#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include <plat/dispatch/queue.h>
#include <plat/gfx/opencv_bridge.h>
#include <plat/gfx/sim.h>
#include <plat/ui/application.h>
#include <plat/ui/sim.h>

#include "controller/color_modified.h"
#include "controller/error_code.h"
#include "controller/image_buffer.h"
#include "controller/image_rotate.h"
#include "controller/ui_utilities.h"
#include "controller/url_mime_type.h"

namespace molk_zuzo {
namespace {

namespace geo = plat::geo;
namespace gfx = plat::gfx;
namespace ui = plat::ui;
using gfx::Orientation;
using plat::capture::Position;

// An opaque W x H picture, black except red at the top-left pixel and green at the top-right.
gfx::Image marked_image(int width, int height) {
  // The channels are set in R, G, B, A order, so {255, 0, 0, 255} is opaque red, as the ARGB
  // buffer test reads it back.
  cv::Mat rgba(height, width, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  rgba.at<cv::Vec4b>(0, 0) = {255, 0, 0, 255};
  // at takes row then column, so this is the last column of the first row.
  rgba.at<cv::Vec4b>(0, width - 1) = {0, 255, 0, 255};
  return gfx::from_mat(rgba);
}

class InterfaceUtilitiesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ui::sim::reset();
    gfx::sim::reset();
  }
};

TEST_F(InterfaceUtilitiesTest, ImageOrientationOfAFrame) {
  using D = ui::DeviceOrientation;
  using I = ui::InterfaceOrientation;
  struct Case {
    D device;
    I interface;
    Position position;
    Orientation expected;
  };
  // An unspecified position is treated like the back camera; front-camera results are the mirrored
  // orientations.
  const Case cases[] = {
      {D::portrait, I::portrait, Position::back, Orientation::right},
      {D::portrait, I::portrait, Position::front, Orientation::left_mirrored},
      {D::portrait, I::portrait, Position::unspecified, Orientation::right},
      {D::portrait_upside_down, I::portrait, Position::back, Orientation::left},
      {D::portrait_upside_down, I::portrait, Position::front, Orientation::right_mirrored},
      {D::landscape_left, I::portrait, Position::back, Orientation::up},
      {D::landscape_left, I::portrait, Position::front, Orientation::down_mirrored},
      {D::landscape_right, I::portrait, Position::back, Orientation::down},
      {D::landscape_right, I::portrait, Position::front, Orientation::up_mirrored},
      // Face up, face down or unknown: the interface orientation, matched by name (the
      // interface's landscape left is taken as the device's landscape left).
      {D::face_up, I::landscape_left, Position::back, Orientation::up},
      {D::face_up, I::landscape_left, Position::front, Orientation::down_mirrored},
      {D::face_down, I::landscape_right, Position::back, Orientation::down},
      {D::unknown, I::portrait_upside_down, Position::back, Orientation::left},
      {D::face_up, I::unknown, Position::back, Orientation::right},
  };
  for (const Case& c : cases) {
    ui::sim::set_device_orientation(c.device);
    ui::sim::set_interface_orientation(c.interface);
    // As on the frame path: a background queue while the main thread waits for it.
    Orientation got{};
    // sync blocks the test until the block has run on the background queue, so got is set before
    // it is checked.
    plat::dispatch::Queue::global(plat::dispatch::QoS::background)->sync([&] {
      got = UIUtilities::image_orientation(c.position);
    });
    // Enums are printed as ints so a failing case can be identified.
    EXPECT_EQ(got, c.expected) << int(c.device) << " " << int(c.interface) << " " << int(c.position);
  }
}

TEST_F(InterfaceUtilitiesTest, DebugRectangle) {
  auto parent = ui::View::make({0, 0, 300, 300});
  UIUtilities::add_rectangle({10, 20, 30, 40}, *parent, gfx::Color::green());
  ASSERT_EQ(parent->subviews().size(), 1u);
  const auto& rectangle = *parent->subviews().front();
  EXPECT_EQ(rectangle.frame(), geo::Rect(10, 20, 30, 40));
  EXPECT_EQ(rectangle.layer()->corner_radius(), 10);
  EXPECT_EQ(rectangle.alpha(), 0.3);
  EXPECT_EQ(rectangle.background_color(), gfx::Color::clear());
  EXPECT_EQ(rectangle.layer()->border_width(), 4);
  EXPECT_EQ(rectangle.layer()->border_color(), gfx::Color::green());
}

TEST_F(InterfaceUtilitiesTest, RotateTurnsClockwiseOnAWholeCanvas) {
  const gfx::Image image = marked_image(1280, 720);
  struct Case {
    double radians;
    geo::Size size;
    cv::Point red, green;  // where the top corners land (column, row)
  };
  const double quarter = std::numbers::pi / 2;
  // Worked example for a quarter turn: the 1280 x 720 image becomes 720 x 1280, the red top-left
  // (0, 0) moves to the top-right (719, 0) and the green top-right (1279, 0) to the bottom-right
  // (719, 1279), which is what clockwise means here.
  const Case cases[] = {
      {quarter, {720, 1280}, {719, 0}, {719, 1279}},
      {-quarter, {720, 1280}, {0, 1279}, {0, 0}},
      {2 * quarter, {1280, 720}, {1279, 719}, {0, 719}},
  };
  for (const Case& c : cases) {
    const gfx::Image turned = rotate(image, c.radians);
    ASSERT_EQ(turned.size(), c.size) << c.radians;
    // cv::Mat::at with a cv::Point reads x as column and y as row, matching the order used in the
    // cases.
    const cv::Mat pixels = gfx::to_mat(turned);
    EXPECT_EQ(pixels.at<cv::Vec4b>(c.red), cv::Vec4b(255, 0, 0, 255)) << c.radians;
    EXPECT_EQ(pixels.at<cv::Vec4b>(c.green), cv::Vec4b(0, 255, 0, 255)) << c.radians;
  }
}

TEST_F(InterfaceUtilitiesTest, RotateGivesTheImageItselfWithoutContextOrResult) {
  const gfx::Image image = marked_image(8, 4);
  // The first simulated failure is of the drawing context, the second of the image taken from it;
  // either way rotate returns its input object.
  gfx::sim::fail_next_image_contexts(1);
  EXPECT_TRUE(rotate(image, 1.0).same_object(image));
  gfx::sim::fail_next_context_images(1);
  EXPECT_TRUE(rotate(image, 1.0).same_object(image));
  // An 8 x 4 image turned by 45 degrees has a bounding box of (8 + 4) x cos 45, about 8.49 each
  // way, which becomes 9 x 9.
  EXPECT_EQ(rotate(image, std::numbers::pi / 4).size(), geo::Size(9, 9));  // the turned box made whole
}

TEST_F(InterfaceUtilitiesTest, BufferHoldsTheImageInArgbRowsTopDown) {
  const auto pixel_buffer = buffer(marked_image(4, 3));
  ASSERT_TRUE(pixel_buffer);
  EXPECT_EQ(pixel_buffer->format(), gfx::PixelFormat::argb32);
  ASSERT_EQ(pixel_buffer->width(), 4);
  ASSERT_EQ(pixel_buffer->height(), 3);
  // A fresh buffer is unlocked; its bytes are read only between lock and unlock.
  EXPECT_FALSE(pixel_buffer->is_locked());
  ASSERT_TRUE(pixel_buffer->lock(gfx::LockFlags::read_only));
  const cv::Mat argb = pixel_buffer->plane_mat();
  // ARGB bytes: opaque red here, green at the last column of the top row and black on the bottom
  // row, so rows run top down without flipping.
  EXPECT_EQ(argb.at<cv::Vec4b>(0, 0), cv::Vec4b(255, 255, 0, 0));
  EXPECT_EQ(argb.at<cv::Vec4b>(0, 3), cv::Vec4b(255, 0, 255, 0));
  EXPECT_EQ(argb.at<cv::Vec4b>(2, 0), cv::Vec4b(255, 0, 0, 0));
  pixel_buffer->unlock(gfx::LockFlags::read_only);
}

TEST_F(InterfaceUtilitiesTest, BufferSizeIsTruncatedPointsAndFailuresGiveNone) {
  cv::Mat rgba(3, 5, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  // Scale 2 halves the point size: 5 x 3 pixels are 2.5 x 1.5 points, truncated to a 2 x 1 buffer.
  const auto half_scale = gfx::Image::from_bitmap(gfx::Bitmap::make(rgba), 2.0);  // 2.5 x 1.5 points
  const auto small = buffer(half_scale);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width(), 2);
  EXPECT_EQ(small->height(), 1);

  gfx::sim::fail_next_pixel_buffer_creates(1);
  EXPECT_FALSE(buffer(marked_image(4, 3)));
  cv::Mat tiny(1, 1, CV_8UC4, cv::Scalar::all(255));
  // A 1 x 1 pixel image at scale 2 truncates to 0 x 0 points, and no buffer is made.
  EXPECT_FALSE(buffer(gfx::Image::from_bitmap(gfx::Bitmap::make(tiny), 2.0)));  // 0.5 x 0.5 points
}

TEST_F(InterfaceUtilitiesTest, LighteningGivesDisplayP3AtFullAlpha) {
  struct Case {
    gfx::Color color;
    double percentage;
    std::optional<gfx::Color> expected;
  };
  // Each component gains percentage / 100 capped at 1, and alpha is forced to 1: 0.25, 0.5, 0.75
  // at 25 give 0.5, 0.75, 1. A pattern colour has no components, so there is no result.
  const Case cases[] = {
      {gfx::Color::red(), 50, gfx::Color::display_p3(1, 0.5, 0.5, 1)},
      {gfx::Color::white(), 50, gfx::Color::display_p3(1, 1, 1, 1)},
      {gfx::Color::srgb(0.25, 0.5, 0.75, 0.3), 25, gfx::Color::display_p3(0.5, 0.75, 1, 1)},
      {gfx::Color::pattern(), 50, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(get_modified(c.color, c.percentage), c.expected);
}

TEST_F(InterfaceUtilitiesTest, MimeTypeAndErrorCode) {
  // The type follows the file extension; a name without one falls back to
  // application/octet-stream.
  EXPECT_EQ(mime_type_of(plat::fs::Url::file("/tmp/video_raw_rotate.mp4")), "video/mp4");
  EXPECT_EQ(mime_type_of(plat::fs::Url::file("/tmp/README")), "application/octet-stream");
  // error_code returns the error's numeric code whatever its message.
  EXPECT_EQ(error_code(plat::base::Error("plat", 0, "No space left on device")), 0);
  EXPECT_EQ(error_code(plat::base::Error("plat", 6, "codec")), 6);
}

}  // namespace
}  // namespace molk_zuzo

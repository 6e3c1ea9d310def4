/*
 * Checks the preview geometry that maps device points (0 to 1 across the sensor's frame) to layer
 * points and back, and the PreviewLayer object that carries the same settings. PreviewGeometry is
 * a plain value holding bounds, gravity, an optional format size, orientation and mirroring. Each
 * test fills one in, compares the forward mapping with worked numbers, and maps the result back to
 * show that the reverse agrees. The last test checks that a live layer gives the same numbers as
 * the value.
 */
#include <plat/capture/preview_layer.h>

#include <gtest/gtest.h>

#include <string>

namespace plat::capture {
namespace {

// The phone-sized layer over a 1280 x 720 back camera, turned for portrait.
PreviewGeometry phone(Gravity gravity = Gravity::resize_aspect_fill) {
  // Orientation and mirroring keep their defaults. The expected points below turn the content a
  // quarter clockwise, which shows that the default orientation is portrait.
  PreviewGeometry g;
  g.bounds = {0, 0, 375, 812};
  g.gravity = gravity;
  g.format_size = geo::Size{1280, 720};
  return g;
}

// Compares each coordinate within a tolerance rather than with ==, because the mappings scale by
// fractions such as 812 / 1280.
void expect_point(geo::Point actual, geo::Point expected, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST(PreviewGeometry, WorkedExampleOfAPortraitAspectFillPhone) {
  // Portrait turns the 1280 x 720 sensor into 720 x 1280 content. Aspect fill takes the larger
  // scale, max(375 / 720, 812 / 1280) = 0.634375, so the content spans 456.75 x 812. It is centred
  // at (375 - 456.75) / 2 = -40.875, which crops both sides.
  const auto g = phone();
  // s = 812 / 1280, shown 456.75 x 812, offset (-40.875, 0).
  expect_point(g.layer_point_for_device_point({0.5, 0.5}), {187.5, 406});
  // The sensor's top-left corner shows at the top right: a quarter turn clockwise.
  expect_point(g.layer_point_for_device_point({0, 0}), {415.875, 0});
  // The opposite sensor corner lands at the bottom left, on the left edge of the cropped content
  // and outside the layer's own bounds.
  expect_point(g.layer_point_for_device_point({1, 1}), {-40.875, 812});
}

TEST(PreviewGeometry, OrientationMirroringAndGravityTable) {
  // One row of the table gives the layer settings, a device point and the layer point it must map
  // to. Each row is checked in both directions.
  struct Case {
    VideoOrientation orientation;
    bool mirrored;
    Gravity gravity;
    geo::Point device;
    geo::Point layer;
  };
  // Layer 400 x 300 over a 200 x 100 format.
  const Case cases[] = {
      // landscape right: no turn; fit scales by 2 (400 x 200, offset 50 down)
      {VideoOrientation::landscape_right, false, Gravity::resize_aspect, {0, 0}, {0, 50}},
      {VideoOrientation::landscape_right, false, Gravity::resize_aspect, {1, 1}, {400, 250}},
      // fill scales by 3 (600 x 300, offset 100 left)
      {VideoOrientation::landscape_right, false, Gravity::resize_aspect_fill, {0, 0}, {-100, 0}},
      // resize stretches to 400 x 300
      {VideoOrientation::landscape_right, false, Gravity::resize, {0.25, 0.5}, {100, 150}},
      // landscape left: half a turn
      {VideoOrientation::landscape_left, false, Gravity::resize, {0.25, 0.5}, {300, 150}},
      // portrait: content 100 x 200; resize scales by 4 and 1.5
      {VideoOrientation::portrait, false, Gravity::resize, {0.25, 0.5}, {200, 75}},
      {VideoOrientation::portrait_upside_down, false, Gravity::resize, {0.25, 0.5}, {200, 225}},
      // mirroring flips the displayed x
      {VideoOrientation::landscape_right, true, Gravity::resize, {0.25, 0.5}, {300, 150}},
      {VideoOrientation::portrait, true, Gravity::resize, {0.25, 0.5}, {200, 75}},
      {VideoOrientation::portrait, true, Gravity::resize, {0, 0}, {0, 0}},
  };
  // A quarter turn clockwise takes layer x from 1 - device y and layer y from device x. With
  // resize, (0.25, 0.5) goes to (0.5 * 400, 0.25 * 300) = (200, 75). Upside down turns the other
  // way: (0.5 * 400, 0.75 * 300) = (200, 225).
  for (const auto& c : cases) {
    // Labels each failure with its orientation, mirroring, gravity and device point, since every
    // row reports from the same lines.
    SCOPED_TRACE(std::to_string(static_cast<int>(c.orientation)) +
                 (c.mirrored ? " mirrored " : " ") + std::to_string(static_cast<int>(c.gravity)) +
                 " (" + std::to_string(c.device.x) + ", " + std::to_string(c.device.y) + ")");
    // A fresh geometry for each row, so no setting carries over from the row before.
    PreviewGeometry g;
    g.bounds = {0, 0, 400, 300};
    g.format_size = geo::Size{200, 100};
    g.orientation = c.orientation;
    g.mirrored = c.mirrored;
    g.gravity = c.gravity;
    expect_point(g.layer_point_for_device_point(c.device), c.layer);
    // Mapping the expected layer point back must give the device point. Mirrored portrait reflects
    // x about the centre: 400 - 200 = 200 for (0.25, 0.5), and 400 - 400 = 0 for (0, 0).
    expect_point(g.device_point_for_layer_point(c.layer), c.device);
  }
}

// Sweeps all four orientations, both mirror settings and all three gravities over a 9 x 9 grid of
// layer points. The grid reaches half a layer beyond every edge. Layer-to-device followed by
// device-to-layer must return each point.
TEST(PreviewGeometry, LayerToDeviceIsTheExactInverseEverywhere) {
  for (auto orientation : {VideoOrientation::portrait, VideoOrientation::portrait_upside_down,
                           VideoOrientation::landscape_right, VideoOrientation::landscape_left}) {
    for (bool mirrored : {false, true}) {
      for (auto gravity : {Gravity::resize_aspect, Gravity::resize_aspect_fill, Gravity::resize}) {
        auto g = phone(gravity);
        // An origin away from zero checks that the bounds' offset is taken off on the way in and
        // put back on the way out.
        g.bounds.origin = {10, 20};
        g.orientation = orientation;
        g.mirrored = mirrored;
        // Steps of 0.25 are exact in binary, so the loop reaches 1.5 inclusive with no drift.
        for (double x = -0.5; x <= 1.5; x += 0.25) {
          for (double y = -0.5; y <= 1.5; y += 0.25) {
            const geo::Point layer{10 + x * 375, 20 + y * 812};
            expect_point(g.layer_point_for_device_point(g.device_point_for_layer_point(layer)),
                         layer, 1e-9);
          }
        }
      }
    }
  }
}

TEST(PreviewGeometry, RectanglesTurnWithTheOrientation) {
  // With resize, the portrait content of 720 x 1280 is stretched over 375 x 812, so each axis
  // scales on its own.
  const auto g = phone(Gravity::resize);
  // Resize: content 720 x 1280 onto 375 x 812; the unit rectangle's width runs down the layer.
  const geo::Rect r = g.layer_rect_for_metadata_rect({0.25, 0.5, 0.5, 0.25});
  // The rectangle spans device x from 0.25 to 0.75 and device y from 0.5 to 0.75. Device y becomes
  // layer x as 1 - y, so the rectangle starts at (1 - 0.75) * 375. Device x becomes layer y from
  // 0.25 * 812. Width and height swap roles.
  EXPECT_NEAR(r.origin.x, (1 - 0.75) * 375, 1e-9);
  EXPECT_NEAR(r.origin.y, 0.25 * 812, 1e-9);
  EXPECT_NEAR(r.width(), 0.25 * 375, 1e-9);
  EXPECT_NEAR(r.height(), 0.5 * 812, 1e-9);
  // A rectangle with negative size comes back standardised.
  EXPECT_EQ(g.layer_rect_for_metadata_rect({0.75, 0.75, -0.5, -0.25}),
            g.layer_rect_for_metadata_rect({0.25, 0.5, 0.5, 0.25}));
}

// With no format size there is no aspect to keep and nothing to turn. (0.5, 0.25) over bounds at
// (5, 7) sized 200 x 100 gives (5 + 0.5 * 200, 7 + 0.25 * 100) = (105, 32).
TEST(PreviewGeometry, WithoutAFormatTheUnitSquareStretchesOverTheBounds) {
  PreviewGeometry g;
  g.bounds = {5, 7, 200, 100};
  expect_point(g.layer_point_for_device_point({0.5, 0.25}), {105, 32});
  expect_point(g.device_point_for_layer_point({105, 32}), {0.5, 0.25});
}

// A zero-sized layer has no area to invert. The reverse mapping answers with the frame's centre
// for every gravity, with or without a format size.
TEST(PreviewGeometry, AnEmptyLayerMapsBackToTheFrameCentre) {
  for (auto gravity : {Gravity::resize_aspect, Gravity::resize_aspect_fill, Gravity::resize}) {
    auto g = phone(gravity);
    g.bounds = geo::Rect::zero();
    expect_point(g.device_point_for_layer_point({3, 4}), {0.5, 0.5});
    g.format_size.reset();
    expect_point(g.device_point_for_layer_point({3, 4}), {0.5, 0.5});
  }
}

// The same phone layout, set on a live layer. Mirroring reflects the corner about the centre: 375
// - 415.875 = -40.875.
TEST(PreviewLayer, ConversionsFollowTheLayersSettings) {
  auto layer = PreviewLayer::make();
  layer->set_bounds_size({375, 812});
  layer->set_gravity(Gravity::resize_aspect_fill);
  layer->set_format_size(geo::Size{1280, 720});
  expect_point(layer->layer_point_for_device_point({0, 0}), {415.875, 0});
  layer->set_mirrored(true);
  expect_point(layer->layer_point_for_device_point({0, 0}), {-40.875, 0});
  // After the change to landscape, the round trip checks only that the two conversions still
  // agree.
  layer->set_video_orientation(VideoOrientation::landscape_right);
  EXPECT_EQ(layer->video_orientation(), VideoOrientation::landscape_right);
  expect_point(layer->device_point_for_layer_point(layer->layer_point_for_device_point({0.2, 0.7})),
               {0.2, 0.7});
}

}  // namespace
}  // namespace plat::capture

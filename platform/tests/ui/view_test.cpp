/*
 * Tests View and Layer geometry and tree rules: frame, bounds, centre and transform, moving
 * subviews and sublayers, autoresizing on a size change, and when layout runs. It also covers
 * stored look values, point conversion and hit testing through nested views, the frame of an image
 * view, and the abort on interface calls made off the main thread.
 */
#include <plat/ui/view.h>

#include <gtest/gtest.h>

#include <thread>

#include <plat/ui/image_view.h>
#include <plat/ui/label.h>

namespace plat::ui {
namespace {

TEST(View, FrameBoundsAndTransform) {
  auto view = View::make({10, 20, 100, 50});
  EXPECT_EQ(view->bounds(), geo::Rect(0, 0, 100, 50));
  // The centre is origin plus half the size: (10 + 50, 20 + 25).
  EXPECT_EQ(view->center(), geo::Point(60, 45));
  view->set_frame({0, 0, 30, 40});
  EXPECT_EQ(view->bounds(), geo::Rect(0, 0, 30, 40));
  EXPECT_EQ(view->layer()->frame(), geo::Rect(0, 0, 30, 40));

  // A scale turns the frame about the centre and leaves the bounds alone.
  view->set_transform(geo::Transform::scale(2, 0.5));
  // About centre (15, 20), the 30 x 40 frame becomes 60 x 20 with origin (15 - 30, 20 - 10).
  EXPECT_EQ(view->frame(), geo::Rect(-15, 10, 60, 20));
  EXPECT_EQ(view->bounds(), geo::Rect(0, 0, 30, 40));
}

TEST(View, SubviewsMoveBetweenSuperviewsAndRemovalIsHarmless) {
  auto a = View::make(), b = View::make(), child = View::make(), other = View::make();
  a->add_subview(child);
  a->add_subview(other);
  // Adding to b takes the child out of a, leaving only other there.
  b->add_subview(child);
  EXPECT_EQ(a->subviews(), std::vector<std::shared_ptr<View>>{other});
  EXPECT_EQ(b->subviews(), std::vector<std::shared_ptr<View>>{child});
  EXPECT_EQ(child->superview(), b);

  child->remove_from_superview();
  // The second removal does nothing.
  child->remove_from_superview();
  EXPECT_TRUE(b->subviews().empty());
  EXPECT_EQ(child->superview(), nullptr);

  a.reset();  // a released superview leaves its subviews without one
  EXPECT_EQ(other->superview(), nullptr);
}

TEST(View, AutoresizingFollowsTheSuperviewsSizeChange) {
  using A = Autoresizing;
  struct Case {
    const char* name;
    Autoresizing mask;
    geo::Rect expected;
  };
  // Superview 300 x 400 grows to 500 x 600; the subview starts at (10, 20, 280, 100).
  const Case cases[] = {
      {"none", A::none, {10, 20, 280, 100}},
      {"flexible width and bottom margin (34)", A::flexible_width | A::flexible_bottom_margin, {10, 20, 480, 100}},
      {"flexible left margin", A::flexible_left_margin, {210, 20, 280, 100}},
      {"flexible height", A::flexible_height, {10, 20, 280, 300}},
      {"flexible top and bottom margins", A::flexible_top_margin | A::flexible_bottom_margin,
       {10, 20 + 200.0 * 20 / 300, 280, 100}},
      {"all three parts of the width", A::flexible_left_margin | A::flexible_width | A::flexible_right_margin,
       {10 + 200.0 * 10 / 300, 20, 280 + 200.0 * 280 / 300, 100}},
  };
  for (const Case& c : cases) {
    auto parent = View::make({0, 0, 300, 400});
    auto child = View::make({10, 20, 280, 100});
    child->set_autoresizing(c.mask);
    parent->add_subview(child);
    // The parent's origin changes as well, but only its size drives the child's frame.
    parent->set_frame({5, 5, 500, 600});
    const geo::Rect f = child->frame();
    EXPECT_NEAR(f.origin.x, c.expected.origin.x, 1e-9) << c.name;
    EXPECT_NEAR(f.origin.y, c.expected.origin.y, 1e-9) << c.name;
    EXPECT_NEAR(f.width(), c.expected.width(), 1e-9) << c.name;
    EXPECT_NEAR(f.height(), c.expected.height(), 1e-9) << c.name;
  }
}

TEST(View, LayoutRunsOncePerPendingChange) {
  struct Counting : View {
    int layouts = 0;
    void layout_subviews() override { ++layouts; }
  };
  auto view = std::make_shared<Counting>();
  // Nothing is pending yet, so no layout runs.
  view->layout_if_needed();
  EXPECT_EQ(view->layouts, 0);
  view->set_frame({0, 0, 10, 10});
  view->layout_if_needed();
  // The second call finds nothing pending, so the count stays 1.
  view->layout_if_needed();
  EXPECT_EQ(view->layouts, 1);
  // Only a size change causes a layout.
  view->set_frame({5, 5, 10, 10});  // moved, same size
  view->layout_if_needed();
  EXPECT_EQ(view->layouts, 1);
  auto parent = View::make();
  parent->add_subview(view);
  // Laying out through the new parent reaches the child once more, so the count goes to 2.
  parent->layout_if_needed();
  EXPECT_EQ(view->layouts, 2);
}

TEST(View, StoredLookAndLayerValues) {
  auto view = View::make();
  EXPECT_EQ(view->alpha(), 1);
  // No background colour is set by default.
  EXPECT_FALSE(view->background_color());
  EXPECT_TRUE(view->translates_autoresizing_mask());
  view->set_alpha(0.3);
  view->set_background_color(gfx::Color::clear());
  view->set_hidden(true);
  view->set_content_mode(ContentMode::scale_aspect_fill);
  view->set_translates_autoresizing_mask(false);
  view->layer()->set_corner_radius(10);
  view->layer()->set_border_width(4);
  view->layer()->set_border_color(gfx::Color::green());
  EXPECT_EQ(view->alpha(), 0.3);
  EXPECT_EQ(view->background_color(), gfx::Color::clear());
  EXPECT_TRUE(view->is_hidden());
  EXPECT_EQ(view->content_mode(), ContentMode::scale_aspect_fill);
  EXPECT_FALSE(view->translates_autoresizing_mask());
  EXPECT_EQ(view->layer()->corner_radius(), 10);
  EXPECT_EQ(view->layer()->border_width(), 4);
  EXPECT_EQ(view->layer()->border_color(), gfx::Color::green());
}

TEST(Layer, SublayersMoveAndCanBeEmptied) {
  auto first = View::make(), second = View::make();
  auto shared = Layer::make(), extra = Layer::make();
  first->layer()->add_sublayer(shared);
  first->layer()->add_sublayer(extra);
  second->layer()->add_sublayer(shared);  // taken over
  EXPECT_EQ(first->layer()->sublayers(), std::vector<std::shared_ptr<Layer>>{extra});
  EXPECT_EQ(shared->superlayer(), second->layer());

  first->layer()->remove_all_sublayers();
  EXPECT_TRUE(first->layer()->sublayers().empty());
  EXPECT_EQ(extra->superlayer(), nullptr);
  // Subviews are not sublayers.
  second->add_subview(View::make());
  // Only the shared layer remains. The subview's layer is not among the sublayers.
  EXPECT_EQ(second->layer()->sublayers().size(), 1u);
}

TEST(View, ConvertAndHitTestThroughNestedViews) {
  auto root = View::make({0, 0, 400, 400});
  auto panel = View::make({100, 50, 200, 200});
  auto button = View::make({20, 30, 50, 50});
  root->add_subview(panel);
  panel->add_subview(button);

  // The button's origin in root is (100 + 20, 50 + 30), so its (5, 5) lies at (125, 85). The next
  // line converts back.
  EXPECT_EQ(button->convert({5, 5}, *root), geo::Point(125, 85));
  EXPECT_EQ(root->convert({125, 85}, *button), geo::Point(5, 5));
  EXPECT_EQ(root->hit_test({125, 85}), button);
  EXPECT_EQ(root->hit_test({110, 60}), panel);
  EXPECT_EQ(root->hit_test({10, 10}), root);
  // A point outside the root hits nothing, not even the root.
  EXPECT_EQ(root->hit_test({500, 10}), nullptr);

  // Images and labels let taps through; hidden and transparent views are skipped.
  auto cover = ImageView::make(std::nullopt);
  cover->set_frame({0, 0, 400, 400});
  root->add_subview(cover);
  root->add_subview(Label::make({0, 0, 400, 400}));
  // The image view and the label lie above the button but do not take the hit.
  EXPECT_EQ(root->hit_test({125, 85}), button);
  button->set_hidden(true);
  EXPECT_EQ(root->hit_test({125, 85}), panel);
  panel->set_alpha(0);
  // With alpha 0 the panel and its subviews are skipped, so the hit falls to the root.
  EXPECT_EQ(root->hit_test({125, 85}), root);
}

TEST(ImageView, FrameIsTheImageSizeInPoints) {
  // cv::Mat takes rows then columns, so the bitmap is 40 wide and 30 high. At scale 2 that makes
  // 20 x 15 points.
  const auto image = gfx::Image::from_bitmap(gfx::Bitmap::make(cv::Mat(30, 40, CV_8UC4, cv::Scalar::all(0))), 2.0);
  auto view = ImageView::make(image);
  EXPECT_EQ(view->frame(), geo::Rect(0, 0, 20, 15));
  EXPECT_EQ(ImageView::make(std::nullopt)->frame(), geo::Rect());
}

TEST(ViewDeathTest, InterfaceCallsOffTheMainThreadAbort) {
  // The threadsafe style reruns the test in a new process, which allows the extra threads these
  // calls start.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto view = View::make();
  EXPECT_DEATH(std::thread([&] { view->set_alpha(0.5); }).join(), "off the main thread: View::set_alpha");
  EXPECT_DEATH(std::thread([] { View::make(); }).join(), "off the main thread");
}

}  // namespace
}  // namespace plat::ui

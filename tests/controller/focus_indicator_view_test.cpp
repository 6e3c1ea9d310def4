/*
 * Drives the focus indicator on a simulated clock: start_animation and stop_animation set the
 * ring's final alpha and scale at once, and MainLoop::advance then plays the layer animations and
 * the stop's completion. Each test gets an 80 x 60 white ring image from a scratch bundle, so
 * sizes can be checked against it. A 375 x 812 preview view plays the superview. The ring is the
 * view's single subview, an image view.
 */
#include <molk_zuzo/controller/focus_indicator_view.h>

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <plat/clock/sim.h>
#include <plat/dispatch/main_loop.h>
#include <plat/fs/sim.h>
#include <plat/ui/image_view.h>
#include <plat/ui/sim.h>
#include <plat/ui/tap_recognizer.h>

namespace molk_zuzo {
namespace {

namespace geo = plat::geo;
namespace ui = plat::ui;
using plat::dispatch::MainLoop;

class FocusIndicatorViewTest : public ::testing::Test {
 protected:
  // Virtual time lets MainLoop::advance step animations and completions by exact seconds instead
  // of waiting.
  void SetUp() override {
    plat::clock::sim::use_virtual_time();
    // A cv::Mat takes rows first, so this picture is 80 wide and 60 high, the size every view made
    // here ends up with.
    cv::imwrite(host_bundle_.path() + "/focus_indicator.png", cv::Mat(60, 80, CV_8UC4, cv::Scalar(255, 255, 255, 255)));
    plat::fs::sim::set_main_bundle(host_bundle_.path());
  }
  void TearDown() override {
    // Pending main-loop work runs before the simulated file system and clock are reset.
    MainLoop::drain();
    plat::fs::sim::reset();
    plat::clock::sim::reset();
  }
  // The view in a superview, as the controller shows it after a tap.
  std::shared_ptr<FocusIndicatorView> shown() {
    // A zero frame is enough, since the view sizes itself from the ring image.
    auto view = FocusIndicatorView::make(geo::Rect::zero());
    preview_->add_subview(view);
    return view;
  }
  // The ring is taken as the first subview; the first test asserts there is exactly one.
  static ui::View& ring(const FocusIndicatorView& view) { return *view.subviews().front(); }

  plat::fs::sim::ScratchDirectory host_bundle_;
  std::shared_ptr<ui::View> preview_ = ui::View::make({0, 0, 375, 812});
};

TEST_F(FocusIndicatorViewTest, TakesTheRingImagesSizeWhateverFrameIsGiven) {
  const auto view = FocusIndicatorView::make({50, 60, 300, 300});
  // The given 300 x 300 frame and its origin are both dropped in favour of the image's 80 x 60 at
  // the origin.
  EXPECT_EQ(view->frame(), geo::Rect(0, 0, 80, 60));
  EXPECT_EQ(view->background_color(), plat::gfx::Color::clear());
  EXPECT_EQ(view->content_mode(), ui::ContentMode::scale_to_fill);
  ASSERT_EQ(view->subviews().size(), 1u);
  const auto* image_view = dynamic_cast<const ui::ImageView*>(view->subviews().front().get());
  ASSERT_TRUE(image_view && image_view->image());
  // Before any start the ring is hidden and enlarged, the same state a stop returns it to.
  EXPECT_EQ(ring(*view).alpha(), 0);
  EXPECT_EQ(ring(*view).transform(), geo::Transform::scale(1.2, 1.2));
  EXPECT_EQ(ring(*view).bounds(), geo::Rect(0, 0, 80, 60));
}

TEST_F(FocusIndicatorViewTest, WithoutTheImageTheViewHasNoSize) {
  // Pointing the bundle at a directory that does not exist leaves the image unloaded.
  plat::fs::sim::set_main_bundle(host_bundle_.path() + "/missing");
  EXPECT_EQ(FocusIndicatorView::make({50, 60, 300, 300})->frame(), geo::Rect::zero());
}

TEST_F(FocusIndicatorViewTest, StartFadesInAndShrinksAndStays) {
  const auto view = shown();
  view->start_animation();
  EXPECT_EQ(ring(*view).alpha(), 1);
  EXPECT_EQ(ring(*view).transform(), geo::Transform::scale(0.75, 0.75));
  EXPECT_EQ(ring(*view).layer()->animation_keys(), (std::vector<std::string>{"opacity", "transform"}));
  // After 0.3 s only the opacity animation has ended, so the fade lasts no longer than 0.3 s and
  // the shrink lasts longer.
  MainLoop::advance(0.3);
  EXPECT_EQ(ring(*view).layer()->animation_keys(), std::vector<std::string>{"transform"});
  MainLoop::advance(0.3);
  // By 0.6 s both animations are done and the view has not removed itself.
  EXPECT_TRUE(ring(*view).layer()->animation_keys().empty());
  EXPECT_EQ(view->superview(), preview_);
}

TEST_F(FocusIndicatorViewTest, StopFadesOutAndLeavesTheSuperviewOnceFinished) {
  const auto view = shown();
  view->start_animation();
  view->stop_animation();
  // The stop sets the hidden, enlarged values at once; only their animation takes time.
  EXPECT_EQ(ring(*view).alpha(), 0);
  EXPECT_EQ(ring(*view).transform(), geo::Transform::scale(1.2, 1.2));
  MainLoop::advance(0.1);
  EXPECT_EQ(view->superview(), preview_);
  // Removal comes between 0.1 s and 0.25 s after the stop, when the fade-out finishes.
  MainLoop::advance(0.15);
  EXPECT_EQ(view->superview(), nullptr);
}

TEST_F(FocusIndicatorViewTest, AStopInterruptedByAStartLeavesTheViewInPlace) {
  const auto view = shown();
  // A stop followed at once by a start must not let the stop's completion take the view out.
  view->stop_animation();
  view->start_animation();
  MainLoop::advance(1.0);
  EXPECT_EQ(view->superview(), preview_);

  view->stop_animation();
  MainLoop::advance(0.1);
  view->start_animation();  // half-way through the fade-out
  MainLoop::advance(1.0);
  EXPECT_EQ(view->superview(), preview_);
  // The start that cut the fade short left the ring fully visible.
  EXPECT_EQ(ring(*view).alpha(), 1);
}

TEST_F(FocusIndicatorViewTest, ATapOnTheShownRingReachesTheViewBelow) {
  const auto below = ui::View::make(preview_->bounds());
  preview_->add_subview(below);
  int taps = 0;
  below->add_gesture_recognizer(ui::TapRecognizer::make([&](ui::TapRecognizer&) { ++taps; }));
  const auto view = shown();
  view->set_center({100, 200});
  view->start_animation();
  // The tap lands inside the indicator, which sits above the full-size view below it.
  ui::sim::tap(*preview_, {100, 200});
  // Draining runs the recognizer's action, so the count shows the tap passed through the
  // indicator.
  MainLoop::drain();
  EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace molk_zuzo

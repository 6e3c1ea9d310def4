/*
 * Tests TapRecognizer: a simulated tap is hit-tested in the view tree and delivered to a
 * recognizer on the hit view or above it. The recognizer's action runs later on the main queue.
 * The action reports the location in any view, the required tap count filters taps, and a delegate
 * can refuse a tap so that it passes to a recognizer higher up.
 */
#include <gtest/gtest.h>

#include <vector>

#include <plat/dispatch/main_loop.h>
#include <plat/ui/sim.h>
#include <plat/ui/tap_recognizer.h>
#include <plat/ui/view.h>

namespace plat::ui {
namespace {

using dispatch::MainLoop;

class TapTest : public ::testing::Test {
 protected:
  // The target covers y 100 to 700 of the root, so root points in that band reach the recognizer.
  void SetUp() override {
    root->add_subview(target);
    target->add_gesture_recognizer(recognizer);
  }
  std::shared_ptr<View> root = View::make({0, 0, 375, 812});
  std::shared_ptr<View> target = View::make({0, 100, 375, 600});
  std::vector<geo::Point> taps;
  // Records each location in root coordinates, so the expected points read the same as the points
  // passed to sim::tap.
  std::shared_ptr<TapRecognizer> recognizer = TapRecognizer::make([this](TapRecognizer& r) {
    EXPECT_TRUE(dispatch::is_main_thread());
    taps.push_back(r.location_in(*root));
  });
};

TEST_F(TapTest, TheActionRunsOnMainWithTheLocationInAnyView) {
  EXPECT_EQ(recognizer->view(), target);
  sim::tap(*root, {100, 200});
  EXPECT_TRUE(taps.empty());  // delivered later, on the main queue
  MainLoop::drain();
  EXPECT_EQ(taps, (std::vector<geo::Point>{{100, 200}}));
  // The target's origin is at root y 100, so root (100, 200) is (100, 100) in the target.
  EXPECT_EQ(recognizer->location_in(*target), geo::Point(100, 100));
}

TEST_F(TapTest, TapsThatMissOrAreCoveredReachNoRecognizer) {
  sim::tap(*root, {100, 50});  // outside the target
  auto cover = View::make({0, 0, 375, 150});
  root->add_subview(cover);  // a plain sibling on top swallows the tap
  // The point lies in both the target and the cover, and the cover was added last, so it is hit
  // first.
  sim::tap(*root, {100, 120});
  MainLoop::drain();
  EXPECT_TRUE(taps.empty());
  sim::tap(*cover, {100, 120});  // hit, no recognizer there or above
  MainLoop::drain();
  EXPECT_TRUE(taps.empty());
}

TEST_F(TapTest, TapCountAndDelegateDecide) {
  struct Refusing : GestureDelegate {
    bool should_begin(TapRecognizer&) override { return false; }
  };
  // With two taps required, the single tap at y 110 is ignored and only the double tap at y 120
  // fires.
  recognizer->set_taps_required(2);
  sim::tap(*root, {10, 110});
  sim::tap(*root, {10, 120}, 2);
  MainLoop::drain();
  EXPECT_EQ(taps, (std::vector<geo::Point>{{10, 120}}));

  // A delegate with every default lets taps through; a refusing one passes them up the tree.
  auto defaults = std::make_shared<GestureDelegate>();
  recognizer->set_taps_required(1);
  recognizer->set_delegate(defaults);
  sim::tap(*root, {10, 130});
  MainLoop::drain();
  auto refusing = std::make_shared<Refusing>();
  recognizer->set_delegate(refusing);
  int above = 0;
  // This recognizer on the root gets the tap the refusing delegate turns away, so above ends at 1
  // while taps gains nothing for y 140.
  root->add_gesture_recognizer(TapRecognizer::make([&](TapRecognizer&) { ++above; }));
  sim::tap(*root, {10, 140});
  MainLoop::drain();
  EXPECT_EQ(taps, (std::vector<geo::Point>{{10, 120}, {10, 130}}));
  EXPECT_EQ(above, 1);
}

}  // namespace
}  // namespace plat::ui

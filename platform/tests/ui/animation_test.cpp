/*
 * Tests animate(): property changes made inside its block take effect at once, and each animated
 * property appears on the layer as an animation key until its duration passes. Completions run on
 * the main loop under virtual time. They report true when the animations end on their own and
 * false when they were removed. Changes that start no animation still complete, but only through
 * the main loop.
 */
#include <plat/ui/animation.h>

#include <gtest/gtest.h>

#include <vector>

#include <plat/clock/sim.h>
#include <plat/dispatch/main_loop.h>
#include <plat/ui/view.h>

namespace plat::ui {
namespace {

using dispatch::MainLoop;

class AnimationTest : public ::testing::Test {
 protected:
  // Virtual time makes MainLoop::advance move the clock by exactly the given amount.
  void SetUp() override { clock::sim::use_virtual_time(); }
  void TearDown() override {
    // Draining first runs any queued completions while the fixture's results and view still exist.
    MainLoop::drain();
    clock::sim::reset();
  }
  std::function<void(bool)> record() {
    // Records each completion's finished flag, in the order the completions are called.
    return [this](bool finished) { results.push_back(finished); };
  }
  std::vector<bool> results;
  std::shared_ptr<View> view = View::make({0, 0, 10, 10});
};

TEST_F(AnimationTest, ValuesChangeAtOnceAndTheCompletionFollowsTheDuration) {
  animate(0.2, [&] { view->set_alpha(0.25); }, record());
  animate(0.5, [&] { view->set_transform(geo::Transform::scale(0.75, 0.75)); });
  EXPECT_EQ(view->alpha(), 0.25);
  EXPECT_EQ(view->transform(), geo::Transform::scale(0.75, 0.75));
  EXPECT_EQ(view->layer()->animation_keys(), (std::vector<std::string>{"opacity", "transform"}));

  // 0.15 s is short of the 0.2 s alpha animation. The next 0.1 s passes it, while the 0.5 s
  // transform animation runs until 0.55 s.
  MainLoop::advance(0.15);
  EXPECT_TRUE(results.empty());
  MainLoop::advance(0.1);
  EXPECT_EQ(results, std::vector<bool>{true});
  EXPECT_EQ(view->layer()->animation_keys(), std::vector<std::string>{"transform"});
  MainLoop::advance(0.3);
  EXPECT_TRUE(view->layer()->animation_keys().empty());
}

TEST_F(AnimationTest, RemovedAnimationsCompleteUnfinishedLaterOnMain) {
  animate(0.2, [&] { view->set_alpha(0); }, record());
  view->layer()->remove_all_animations();
  EXPECT_TRUE(results.empty());  // queued, not called inside the removal
  EXPECT_TRUE(view->layer()->animation_keys().empty());
  MainLoop::drain();
  EXPECT_EQ(results, std::vector<bool>{false});
  // Passing the original 0.2 s end adds nothing, because the completion is called only once.
  MainLoop::advance(1.0);
  EXPECT_EQ(results, std::vector<bool>{false});
}

// A fade-out whose completion takes the view away, interrupted at once by a fade-in.
TEST_F(AnimationTest, AnInterruptedFadeOutLeavesTheViewInPlace) {
  auto parent = View::make();
  parent->add_subview(view);
  // Removing the animations reports false, so this completion does not take the view away.
  animate(0.2, [&] { view->set_alpha(0); }, [&](bool finished) {
    if (finished) view->remove_from_superview();
  });
  view->layer()->remove_all_animations();
  animate(0.2, [&] { view->set_alpha(1); }, record());
  MainLoop::advance(1.0);
  EXPECT_EQ(view->superview(), parent);
  EXPECT_EQ(results, std::vector<bool>{true});
}

TEST_F(AnimationTest, NothingAnimatedCompletesAtOnce) {
  // Hiding starts no animation, so the completion is queued with true despite the 5 s duration.
  animate(5.0, [&] { view->set_hidden(true); }, record());
  EXPECT_TRUE(results.empty());
  MainLoop::drain();
  EXPECT_EQ(results, std::vector<bool>{true});
}

// One completion covers the animations on both layers and waits for the last of them. It reports
// false because part of the group was removed.
TEST_F(AnimationTest, AnAnimationOverTwoLayersEndsWhenItsTimeComes) {
  auto other = View::make();
  animate(0.2, [&] {
    view->set_alpha(0);
    other->set_frame({1, 1, 5, 5});
  }, record());
  EXPECT_EQ(other->layer()->animation_keys(), (std::vector<std::string>{"position", "bounds"}));
  view->layer()->remove_all_animations();
  MainLoop::drain();
  EXPECT_TRUE(results.empty());  // still running on the other layer
  MainLoop::advance(0.2);
  EXPECT_EQ(results, std::vector<bool>{false});
}

}  // namespace
}  // namespace plat::ui

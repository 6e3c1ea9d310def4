/*
 * Checks Property<T> observation and Notifier key observation. observe returns an Observation, and
 * destroying or invalidating it stops further callbacks. Callbacks run synchronously on whichever
 * thread calls set, after the new value is stored, and an equal value still notifies.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <plat/kvo/notifier.h>
#include <plat/kvo/property.h>

namespace plat::kvo {
namespace {

TEST(Property, ObserversRunOnTheSettingThreadAfterTheStore) {
  Property<float> lens_position(0.5f);
  std::thread::id observed_on;
  std::vector<float> seen;
  float stored_at_call = -1;
  auto observation = lens_position.observe([&](const float& value) {
    observed_on = std::this_thread::get_id();
    // Reading the property inside the callback shows the new value was stored before any observer
    // ran.
    stored_at_call = lens_position.get();
    seen.push_back(value);
  });

  std::thread setter([&] { lens_position.set(0.8f); });
  const std::thread::id setter_id = setter.get_id();
  setter.join();
  // The main thread sets last, so observed_on ends up holding the main thread's id. This shows the
  // callback follows the thread that calls set.
  lens_position.set(0.8f);

  EXPECT_EQ(observed_on, std::this_thread::get_id());
  // Both sets store 0.8 and both notify, so setting an unchanged value is not suppressed.
  EXPECT_EQ(seen, (std::vector<float>{0.8f, 0.8f}));
  EXPECT_EQ(stored_at_call, 0.8f);
  EXPECT_NE(setter_id, std::this_thread::get_id());
}

TEST(Property, SilentAfterInvalidateOrDestruction) {
  Property<bool> adjusting_focus;
  int first = 0, second = 0;
  auto a = adjusting_focus.observe([&](const bool&) { ++first; });
  {
    auto b = adjusting_focus.observe([&](const bool&) { ++second; });
    adjusting_focus.set(true);
  }
  a.invalidate();
  EXPECT_FALSE(a.is_valid());
  adjusting_focus.set(false);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

TEST(Property, AnObserverMayEndItsOwnObservation) {
  Property<int> iso(100);
  Observation self;
  int calls = 0;
  self = iso.observe([&](const int&) {
    ++calls;
    // Invalidating from inside its own callback is allowed, and it stops the call for 400.
    self.invalidate();
  });
  iso.set(200);
  iso.set(400);
  EXPECT_EQ(calls, 1);
}

TEST(Property, ConcurrentSettersAndInvalidation) {
  Property<int> zoom(1);
  std::atomic<int> calls{0};
  auto observation = zoom.observe([&](const int&) { ++calls; });
  std::vector<std::thread> setters;
  for (int t = 0; t < 4; ++t) {
    setters.emplace_back([&] {
      for (int i = 0; i < 500; ++i) zoom.set(i);
    });
  }
  std::thread invalidator([&] { observation.invalidate(); });
  invalidator.join();
  // Calls counted after invalidate returns may only come from sets that were already delivering
  // when it ran, at most one per setter thread.
  const int after_invalidate = calls.load();
  for (auto& s : setters) s.join();
  EXPECT_LE(calls.load(), after_invalidate + 4) << "at most one call per setter was already running";
}

TEST(Notifier, ObserversOfAKeyHearBeforeAndAfter) {
  Notifier notifier;
  std::vector<std::string> heard;
  auto device = notifier.observe("currentDevice", [&](Phase p) {
    heard.push_back(p == Phase::will_change ? "will device" : "did device");
  });
  auto progress = notifier.observe("progress", [&](Phase p) {
    heard.push_back(p == Phase::will_change ? "will progress" : "did progress");
  });
  notifier.will_change("currentDevice");
  notifier.did_change("currentDevice");
  // The progress observer is ended before its key changes, so only the device's will and did
  // events are heard, in that order.
  progress.invalidate();
  notifier.will_change("progress");
  notifier.did_change("progress");
  EXPECT_EQ(heard, (std::vector<std::string>{"will device", "did device"}));
}

}  // namespace
}  // namespace plat::kvo

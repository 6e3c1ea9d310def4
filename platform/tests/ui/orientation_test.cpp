/*
 * Tests the simulated device and application state: the default orientations, state and model
 * name, and the notices posted when they change. Device orientation notices are posted on the
 * thread that sets the orientation, and only when the value changes. Application notices run on
 * the main thread, directly when posted from main and queued when posted from another thread.
 * Orientations can be read from a background queue while main is blocked.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <plat/dispatch/main_loop.h>
#include <plat/dispatch/queue.h>
#include <plat/notify/center.h>
#include <plat/ui/application.h>
#include <plat/ui/device.h>
#include <plat/ui/sim.h>

namespace plat::ui {
namespace {

using dispatch::MainLoop;

class OrientationTest : public ::testing::Test {
 protected:
  void TearDown() override {
    MainLoop::drain();
    // Draining runs queued notices before the reset. The reset keeps a value set here, such as
    // "Pixel", out of the defaults that DefaultsArePortraitActiveAndAModelName reads.
    sim::reset();
  }
};

TEST_F(OrientationTest, DefaultsArePortraitActiveAndAModelName) {
  EXPECT_EQ(Device::current().orientation(), DeviceOrientation::portrait);
  EXPECT_EQ(Application::shared().interface_orientation(), InterfaceOrientation::portrait);
  EXPECT_EQ(Application::shared().state(), ApplicationState::active);
  EXPECT_EQ(Device::current().localized_model(), "iPhone");
  sim::set_localized_model("Pixel");
  EXPECT_EQ(Device::current().localized_model(), "Pixel");
}

TEST_F(OrientationTest, DeviceOrientationNoticeOnTheChangingThreadOnlyOnChange) {
  std::vector<std::thread::id> posted_on;
  // Observes only notices whose object is the current device.
  auto token = notify::Center::shared().add(device_orientation_did_change, &Device::current(),
                                            [&](const notify::Notification&) {
                                              posted_on.push_back(std::this_thread::get_id());
                                            });
  std::thread::id worker;
  std::thread([&] {
    worker = std::this_thread::get_id();
    sim::set_device_orientation(DeviceOrientation::face_up);
    // Setting the same orientation again posts nothing, so exactly one entry is expected. The join
    // makes sure it is recorded before the check.
    sim::set_device_orientation(DeviceOrientation::face_up);
  }).join();
  EXPECT_EQ(posted_on, std::vector<std::thread::id>{worker});
  EXPECT_EQ(Device::current().orientation(), DeviceOrientation::face_up);
}

// The frame path reads the orientations on a background queue while the main thread waits for
// it: the read must not need the main queue.
TEST_F(OrientationTest, ReadableWhileTheMainThreadWaits) {
  sim::set_interface_orientation(InterfaceOrientation::landscape_left);
  sim::set_device_orientation(DeviceOrientation::landscape_right);
  InterfaceOrientation interface{};
  DeviceOrientation device{};
  // sync blocks the main thread until the block ends. A read that needed the main queue would
  // never finish.
  dispatch::Queue::global(dispatch::QoS::background)->sync([&] {
    interface = Application::shared().interface_orientation();
    device = Device::current().orientation();
  });
  EXPECT_EQ(interface, InterfaceOrientation::landscape_left);
  EXPECT_EQ(device, DeviceOrientation::landscape_right);
}

TEST_F(OrientationTest, ApplicationNoticesArePostedOnMain) {
  std::vector<std::string> seen;
  auto on_notice = [&](const notify::Notification& n) {
    EXPECT_TRUE(dispatch::is_main_thread());
    seen.emplace_back(n.name.text());
  };
  // A null object receives the notice from any sender.
  auto background = notify::Center::shared().add(application_did_enter_background, nullptr, on_notice);
  auto foreground = notify::Center::shared().add(application_will_enter_foreground, nullptr, on_notice);

  sim::enter_background();
  EXPECT_EQ(Application::shared().state(), ApplicationState::background);
  // Posted from main, the notice is delivered before enter_background returns.
  EXPECT_EQ(seen.size(), 1u);  // at once on main
  std::thread([] { sim::enter_foreground(); }).join();
  // The worker has joined and the state has changed, but the notice still waits on the main queue.
  EXPECT_EQ(seen.size(), 1u);  // queued from elsewhere
  MainLoop::drain();
  EXPECT_EQ(seen, (std::vector<std::string>{std::string(application_did_enter_background.text()),
                                            std::string(application_will_enter_foreground.text())}));
  EXPECT_EQ(Application::shared().state(), ApplicationState::active);
}

}  // namespace
}  // namespace plat::ui

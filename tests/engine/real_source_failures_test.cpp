// The engine over real sources that fail: a start from the stopped notice after a camera that
// fails to start or a movie that ends, a switch to a camera that cannot be opened, and the
// console line that says why the capture stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <plat/base/status.h>
#include <plat/capture/sim.h>
#include <plat/capture/notices.h>
#include <plat/capture/sources.h>
#include <plat/dispatch/main_loop.h>
#include <plat/dispatch/queue.h>
#include <plat/log/log.h>
#include <plat/notify/center.h>
#include <plat/testing/capture_fixture.h>
#include <plat/testing/test_movies.h>

#include <molk_zuzo/testing/quiet_engine_delegates.h>

#include "engine_under_test.h"
#include "notice_log.h"

namespace molk_zuzo {
namespace {

namespace capture = plat::capture;
using plat::dispatch::MainLoop;

// Starts the engine again from each stopped notice, as a host retrying would, a number of times,
// and keeps what each start answered.
class Restarter : public testing::QuietEngineDelegate {
 public:
  explicit Restarter(int restarts) : restarts_(restarts) {}
  void session_did_stop(CaptureEngine& engine) override {
    std::lock_guard lock(mutex_);
    ++stops_;
    if (static_cast<int>(answers_.size()) < restarts_) answers_.push_back(engine.start().ok());
  }
  int stops() const {
    std::lock_guard lock(mutex_);
    return stops_;
  }
  std::vector<bool> answers() const {
    std::lock_guard lock(mutex_);
    return answers_;
  }

 private:
  const int restarts_;
  mutable std::mutex mutex_;
  int stops_ = 0;
  std::vector<bool> answers_;
};

// Makes the engine's stopped notice race its teardown as slowly as a busy machine could: the
// session queue is held from a source's runtime error (before the engine queues its teardown)
// until the main queue has run everything queued up to the platform's stopped notice. Made before
// the engine, so that its runtime-error handler runs first; `attach` adds the stopped handler
// after the engine's own.
class SlowTeardown {
 public:
  SlowTeardown() {
    runtime_error_ = plat::notify::Center::shared().add(
        capture::session_runtime_error, nullptr, [this](const auto&) { hold_session_queue(); });
  }
  void attach(CaptureEngine& engine) {
    engine_ = &engine;
    stopped_ = plat::notify::Center::shared().add(
        capture::session_did_stop_running, nullptr, [this](const auto&) { release_after_main(); });
  }
  void detach() {
    runtime_error_.reset();
    stopped_.reset();
  }

 private:
  void hold_session_queue() {
    CaptureEngine* const engine = engine_.load();
    if (!engine) return;
    auto held = std::make_shared<std::promise<void>>();
    engine->session_queue()->async([released = held->get_future().share()] { released.wait(); });
    std::lock_guard lock(mutex_);
    held_ = std::move(held);
  }
  void release_after_main() {
    std::promise<void> turned;
    auto done = turned.get_future();
    plat::dispatch::Queue::main()->async([&turned] { turned.set_value(); });
    done.wait();
    std::lock_guard lock(mutex_);
    if (held_) held_->set_value();
    held_ = nullptr;
  }

  std::atomic<CaptureEngine*> engine_{nullptr};
  std::mutex mutex_;
  std::shared_ptr<std::promise<void>> held_;
  plat::notify::Token runtime_error_;
  plat::notify::Token stopped_;
};

class RealSourceFailures : public plat::testing::CaptureTest {
 protected:
  // The back camera plays `source`, a frame at each emission.
  static void install_back_camera(capture::VideoSourceFactory source) {
    auto camera = capture::DeviceSpec::camera("back-camera", capture::Position::back, std::move(source));
    camera.formats = {capture::Format::sized(160, 120)};
    camera.emission = capture::Emission::manual;
    capture::sim::Registry::install({camera});
  }

  // Starts, and lets the delegate start again from each stopped notice; with `emits`, frames are
  // emitted into each session until its source ends.
  void expect_every_restart_taken(int restarts, bool emits) {
    SlowTeardown slow_teardown;
    const auto engine = EngineUnderTest::make();
    slow_teardown.attach(*engine);
    engine->set_capture_mode(CaptureEngineCaptureMode::video_without_audio);
    const auto restarter = std::make_shared<Restarter>(restarts);
    engine->set_delegate(restarter);
    ASSERT_TRUE(engine->start().ok());
    const auto camera = capture::sim::Registry::device("back-camera");
    for (int round = 0; round <= restarts; ++round) {
      // A frame at each turn of the main loop, until the source has ended.
      ASSERT_TRUE(MainLoop::run_until([&] {
        if (emits) capture::sim::emit(*camera, 1);
        return restarter->stops() > round;
      }));
      const auto answers = restarter->answers();
      if (!answers.empty() && !answers.back()) break;
    }
    EXPECT_EQ(restarter->answers(), std::vector<bool>(restarts, true));
    slow_teardown.detach();
    engine->stop();
    ASSERT_TRUE(settle());
  }
};

TEST_F(RealSourceFailures, AStartFromTheStoppedNoticeOfAFailedStartIsTaken) {
  const std::string sound = sandbox() + "/sound.wav";
  ASSERT_TRUE(plat::testing::make_sound_only_file(sound, 0.2));
  install_back_camera(capture::file_camera(sound, capture::Mount::as_sensor));
  expect_every_restart_taken(3, false);
}

TEST_F(RealSourceFailures, AStartFromTheStoppedNoticeOfAnEndedMovieIsTaken) {
  const std::string movie = sandbox() + "/short.mp4";
  ASSERT_TRUE(plat::testing::make_test_pattern_movie(movie, 0.2));
  install_back_camera(capture::file_camera(movie, capture::Mount::as_sensor, false));
  expect_every_restart_taken(3, true);
}

TEST_F(RealSourceFailures, TheConsoleSaysWhyTheCaptureStopped) {
  const std::string sound = sandbox() + "/sound.wav";
  ASSERT_TRUE(plat::testing::make_sound_only_file(sound, 0.2));
  install_back_camera(capture::file_camera(sound, capture::Mount::as_sensor));
  const auto engine = EngineUnderTest::make();
  engine->set_capture_mode(CaptureEngineCaptureMode::video_without_audio);
  plat::log::sim::Capture console;
  ASSERT_TRUE(engine->start().ok());
  ASSERT_TRUE(settle());
  const auto printed = console.printed();
  const auto line = std::find_if(printed.begin(), printed.end(), [](const std::string& text) {
    return text.starts_with("CaptureEngine, capture stopped: ");
  });
  ASSERT_NE(line, printed.end());
  EXPECT_NE(line->find("no video track"), std::string::npos) << *line;
}

TEST_F(RealSourceFailures, ASwitchToACameraThatCannotOpenKeepsTheRunningOne) {
  for (const char* node : {"/dev/video9", "/dev/null"}) {
    SCOPED_TRACE(node);
    auto back = capture::DeviceSpec::camera("back-camera", capture::Position::back,
                                            capture::synthetic_camera());
    back.emission = capture::Emission::manual;
    const auto front = capture::DeviceSpec::camera(
        "front-camera", capture::Position::front,
        capture::device_camera("v4l2", node, capture::Mount::as_sensor));
    capture::sim::Registry::install({back, front});
    const auto engine = EngineUnderTest::make();
    engine->set_capture_mode(CaptureEngineCaptureMode::video_without_audio);
    const auto log = testing::NoticeLog::attach_to(*engine);
    ASSERT_TRUE(engine->start().ok());
    ASSERT_TRUE(settle());
    const auto camera = engine->current_device();
    ASSERT_EQ(camera, back_camera());
    log->clear();

    engine->set_device_position(capture::Position::front);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(engine->is_running());
    EXPECT_EQ(engine->current_device(), camera);
    EXPECT_EQ(engine->video_input()->device(), camera);
    EXPECT_EQ(engine->device_position(), capture::Position::back);
    EXPECT_EQ(log->count("device_position_will_change"), 0u);
    EXPECT_EQ(log->count("device_position_did_change"), 0u);
    EXPECT_EQ(log->count("session_did_stop"), 0u);
    capture::sim::emit(*camera, 2);
    ASSERT_TRUE(settle());
    EXPECT_EQ(log->hooked_frames().size(), 2u);
    engine->stop();
    ASSERT_TRUE(settle());
  }
}

}  // namespace
}  // namespace molk_zuzo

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

// Sources that cannot give pictures, each with a part of the reason the console gives.
struct SourceWithoutPictures {
  std::string name;
  capture::VideoSourceFactory source;
  std::string why;
};

std::vector<SourceWithoutPictures> sources_without_pictures(const std::string& directory) {
  const std::string sound = directory + "/sound.wav";
  EXPECT_TRUE(plat::testing::make_sound_only_file(sound, 0.2));
  const auto mount = capture::Mount::as_sensor;
  return {
      {"a missing device node", capture::device_camera("v4l2", "/dev/video9", mount), "/dev/video9"},
      {"a node that is no camera", capture::device_camera("v4l2", "/dev/null", mount),
       "not a video capture device"},
      {"a movie path that does not exist", capture::file_camera(directory + "/none.mp4", mount),
       "none.mp4"},
      {"a sound file", capture::file_camera(sound, mount), "no video track"},
      {"a filter graph of sound", capture::device_camera("lavfi", "anullsrc", mount), "no video track"},
  };
}

// A synthetic front camera that emits when told; with `back`, a back camera playing that source.
void install_front_camera_and(const capture::VideoSourceFactory& back) {
  auto front = capture::DeviceSpec::camera("front-camera", capture::Position::front,
                                           capture::synthetic_camera());
  front.emission = capture::Emission::manual;
  std::vector<capture::DeviceSpec> cameras{front};
  if (back) {
    auto spec = capture::DeviceSpec::camera("back-camera", capture::Position::back, back);
    spec.formats = {capture::Format::sized(160, 120)};
    cameras.push_back(spec);
  }
  capture::sim::Registry::install(cameras);
}

// From each stopped notice, turns to the front camera and starts again, as a host would.
class FrontCameraRestarter : public testing::QuietEngineDelegate {
 public:
  void session_did_start(CaptureEngine&) override { ++starts_; }
  void session_did_stop(CaptureEngine& engine) override {
    ++stops_;
    if (engine.device_position() == capture::Position::front) return;
    engine.set_device_position(capture::Position::front);
    restarts_taken_ += engine.start().ok() ? 1 : 0;
  }
  int starts() const { return starts_; }
  int stops() const { return stops_; }
  int restarts_taken() const { return restarts_taken_; }

 private:
  std::atomic<int> starts_{0};
  std::atomic<int> stops_{0};
  std::atomic<int> restarts_taken_{0};
};

// A camera that cannot give pictures at the first set-up, or none at the position asked for:
// the session never reports itself started, the console says why, and a start from the stopped
// notice on a working camera runs, every time.
TEST_F(RealSourceFailures, ASetUpWithoutACameraStopsSayingWhyAndARestartOnAWorkingCameraRuns) {
  auto cases = sources_without_pictures(sandbox());
  cases.push_back({"no camera at the position", nullptr, "no camera at the back position"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    install_front_camera_and(c.source);
    const auto engine = EngineUnderTest::make();
    engine->set_capture_mode(CaptureEngineCaptureMode::video_without_audio);
    const auto log = testing::NoticeLog::attach_to(*engine);
    const auto restarter = std::make_shared<FrontCameraRestarter>();
    engine->set_delegate(restarter);
    const auto front = capture::sim::Registry::device("front-camera");
    for (int round = 1; round <= 3; ++round) {
      SCOPED_TRACE(round);
      plat::log::sim::Capture console;
      engine->set_device_position(capture::Position::back);
      ASSERT_TRUE(engine->start().ok());
      ASSERT_TRUE(MainLoop::run_until([&] { return restarter->starts() == round; }));
      EXPECT_EQ(restarter->stops(), 2 * round - 1);
      EXPECT_EQ(restarter->restarts_taken(), round);
      const auto printed = console.printed();
      EXPECT_EQ(std::count_if(printed.begin(), printed.end(),
                              [&](const std::string& line) {
                                return line.starts_with("CaptureEngine, capture stopped: ") &&
                                       line.find(c.why) != std::string::npos;
                              }),
                1);
      EXPECT_EQ(engine->current_device(), front);
      const size_t hooked = log->hooked_frames().size();
      capture::sim::emit(*front, 2);
      ASSERT_TRUE(settle());
      EXPECT_EQ(log->hooked_frames().size(), hooked + 2);
      engine->stop();
      ASSERT_TRUE(MainLoop::run_until([&] { return restarter->stops() == 2 * round; }));
    }
    ASSERT_TRUE(settle());
  }
}

TEST_F(RealSourceFailures, ASwitchToACameraThatCannotOpenKeepsTheRunningOne) {
  for (const auto& [name, source, why] : sources_without_pictures(sandbox())) {
    SCOPED_TRACE(name);
    auto back = capture::DeviceSpec::camera("back-camera", capture::Position::back,
                                            capture::synthetic_camera());
    back.emission = capture::Emission::manual;
    const auto front = capture::DeviceSpec::camera("front-camera", capture::Position::front, source);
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

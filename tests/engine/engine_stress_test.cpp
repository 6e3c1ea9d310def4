#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <plat/capture/sim.h>
#include <plat/clock/sim.h>
#include <plat/dispatch/main_loop.h>
#include <plat/dispatch/sim.h>
#include <plat/testing/capture_fixture.h>
#include <plat/testing/deadline.h>
#include <plat/testing/wait.h>

#include "engine_under_test.h"
#include "notice_log.h"

namespace molk_zuzo {
namespace {

using EngineStress = plat::testing::CaptureTest;
using plat::dispatch::MainLoop;

// The capture has taken every buffer emitted so far and the writers have encoded what they were
// given.
bool capture_and_writers_caught_up() {
  return plat::dispatch::sim::pending_work("plat.capture.session") == 0 &&
         plat::dispatch::sim::pending_work("plat.av.writer") == 0;
}

// A thread that keeps emitting buffers from the microphone and both cameras, each time a frame's
// duration later, until it is stopped (at the latest when it goes out of scope). The next buffers
// come once the previous ones are taken and encoded, so frames flow at the pace the machine
// allows and no queue piles up work.
class CameraThread {
 public:
  CameraThread(plat::capture::DevicePtr microphone, plat::capture::DevicePtr back,
               plat::capture::DevicePtr front)
      : thread_([this, microphone, back, front] {
          while (!done_) {
            plat::clock::sim::advance(1.0 / 30);
            plat::capture::sim::emit(*microphone);
            plat::capture::sim::emit(*back);
            plat::capture::sim::emit(*front);
            if (!plat::testing::wait_until(capture_and_writers_caught_up)) {
              kept_up_ = false;
              return;
            }
            std::this_thread::yield();
          }
        }) {}
  ~CameraThread() { stop(); }
  CameraThread(const CameraThread&) = delete;
  CameraThread& operator=(const CameraThread&) = delete;

  // Stops and joins the thread; false when it gave up waiting for the capture to catch up.
  bool stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    return kept_up_;
  }

 private:
  std::atomic<bool> done_{false};
  std::atomic<bool> kept_up_{true};
  std::thread thread_;
};

// The host's thread starts, stops, switches cameras, records and changes properties while a
// camera thread keeps capturing. Under ThreadSanitizer any unguarded field shows as a race; at
// the end no capture session is left behind. Every round waits for the previous teardown,
// starts its own session and sees its frames reach the hook.
TEST_F(EngineStress, HostCallsWhileFramesFlowAndRecordingRuns) {
  const auto engine = EngineUnderTest::make();
  const auto log = testing::NoticeLog::attach_to(*engine);
  const double deadline = plat::testing::patient_seconds(60);
  CameraThread camera(microphone(), back_camera(), front_camera());

  std::vector<std::weak_ptr<plat::capture::Session>> sessions;
  // Six rounds give each mirroring mode, and each capture mode set while recording.
  constexpr int rounds = 6;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(MainLoop::run_until([&] { return !engine->capture_session_exists(); }, deadline));
    ASSERT_TRUE(engine->start().ok());
    const size_t hooked = log->hooked_frames().size();
    engine->record();
    engine->flip_capture_device_position();
    engine->set_mirroring_mode(round % 2 ? CaptureEngineMirroringMode::on
                                         : CaptureEngineMirroringMode::auto_);
    engine->freeze_preview();
    engine->unfreeze_preview();
    engine->set_video_stabilization_mode(plat::capture::Stabilization::standard);
    engine->disable_audio_input_device();
    engine->enable_audio_input_device();
    if (round % 3 == 0)
      engine->set_capture_mode(round % 2 ? CaptureEngineCaptureMode::video
                                         : CaptureEngineCaptureMode::video_without_audio);
    engine->on_session_queue([&] { sessions.push_back(engine->capture_session()); });
    ASSERT_TRUE(MainLoop::run_until([&] { return log->hooked_frames().size() > hooked; }, deadline));
    (void)engine->is_running();
    (void)engine->mirroring_mode();
    engine->pause();
    engine->stop();
  }
  EXPECT_TRUE(camera.stop());
  ASSERT_TRUE(settle());
  EXPECT_FALSE(engine->capture_session_exists());
  EXPECT_EQ(engine->session(), nullptr);
  for (const auto& session : sessions) EXPECT_TRUE(session.expired());
}

}  // namespace
}  // namespace molk_zuzo

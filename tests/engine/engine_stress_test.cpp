#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <plat/capture/sim.h>
#include <plat/clock/sim.h>
#include <plat/testing/capture_fixture.h>

#include "engine_under_test.h"
#include "notice_log.h"

namespace molk_zuzo {
namespace {

using EngineStress = plat::testing::CaptureTest;

// The host's thread starts, stops, switches cameras, records and changes properties while a
// camera thread keeps capturing. Under ThreadSanitizer any unguarded field shows as a race; at
// the end no capture session is left behind.
TEST_F(EngineStress, HostCallsWhileFramesFlowAndRecordingRuns) {
  const auto engine = EngineUnderTest::make();
  const auto log = testing::NoticeLog::attach_to(*engine);
  std::atomic<bool> done{false};
  std::thread camera([&] {
    while (!done) {
      plat::clock::sim::advance(1.0 / 30);
      plat::capture::sim::emit(*microphone());
      plat::capture::sim::emit(*back_camera());
      plat::capture::sim::emit(*front_camera());
      std::this_thread::yield();
    }
  });

  std::vector<std::weak_ptr<plat::capture::Session>> sessions;
  constexpr int rounds = 30;
  for (int round = 0; round < rounds; ++round) {
    if (!engine->start().ok()) continue;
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
    (void)engine->is_running();
    (void)engine->mirroring_mode();
    engine->pause();
    engine->stop();
  }
  done = true;
  camera.join();
  ASSERT_TRUE(settle());
  EXPECT_FALSE(engine->capture_session_exists());
  EXPECT_EQ(engine->session(), nullptr);
  for (const auto& session : sessions) EXPECT_TRUE(session.expired());
}

}  // namespace
}  // namespace molk_zuzo

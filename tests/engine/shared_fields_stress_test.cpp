/*
 * Tests the engine's fields that are read and written from several threads. One test runs host
 * setters and getters on a thread, set-up markers on a second, and six session-queue blocks that
 * each build, run and tear down a session; the other steps through the set-up and teardown markers
 * and checks when capture_session_exists reports a session.
 */
#include <gtest/gtest.h>

#include <thread>

#include <plat/capture/sim.h>
#include <plat/testing/capture_fixture.h>

#include <molk_zuzo/testing/quiet_engine_delegates.h>

#include "engine_under_test.h"

namespace molk_zuzo {
namespace {

using SharedFields = plat::testing::CaptureTest;

// The host writes properties on its threads while the session queue replaces and reads the
// capture session, the device and the properties; frames flow meanwhile. Under
// ThreadSanitizer any unguarded field shows as a race.
TEST_F(SharedFields, ReadAndWrittenFromManyThreadsWhileFramesFlow) {
  const auto engine = EngineUnderTest::make();
  const auto delegate = std::make_shared<testing::QuietEngineDelegate>();
  const auto frames = std::make_shared<plat::testing::RecordingDelegate>();
  // 200 rounds for each of the two threads.
  constexpr int rounds = 200;

  std::thread host([&] {
    for (int i = 0; i < rounds; ++i) {
      // Odd rounds set the quiet delegate, even rounds an empty weak_ptr; mode and position
      // alternate the same way.
      engine->set_delegate(i % 2 ? std::weak_ptr<CaptureEngineDelegate>(delegate)
                                 : std::weak_ptr<CaptureEngineDelegate>());
      engine->set_capture_mode(i % 2 ? CaptureEngineCaptureMode::photo : CaptureEngineCaptureMode::video);
      engine->set_device_position(i % 2 ? plat::capture::Position::front : plat::capture::Position::back);
      engine->set_video_configuration(std::make_shared<CaptureEngineVideoConfiguration>());
      // The list length cycles 0, 1, 2 with i % 3, so an empty list is among the values set.
      engine->set_metadata_object_types(std::vector<std::string>(i % 3, "face"));
      (void)engine->is_running();
      (void)engine->capture_session_exists();
      (void)engine->frame_rate();
    }
  });
  std::thread answer_thread([&] {
    for (int i = 0; i < rounds; ++i) {
      // Each queued marker is paired with a ran marker, so no set-up is left pending once the
      // thread ends.
      engine->note_capture_session_set_up_queued();
      (void)engine->authorization_status_for_current_capture_mode();
      (void)engine->current_device();
      engine->note_capture_session_set_up_ran();
    }
  });
  const plat::capture::DevicePtr cameras[] = {back_camera(), front_camera()};
  for (int i = 0; i < 6; ++i) {
    // Blocks alternate the back and front cameras; each clears the session and device before
    // ending, so the final check finds no capture session.
    engine->execute_closure_async_on_session_queue_if_necessary([&, camera = cameras[i % 2]] {
      auto session = plat::capture::Session::make();
      session->add_input(*plat::capture::DeviceInput::make(camera));
      const auto output = plat::capture::VideoDataOutput::make();
      output->set_delegate(frames, engine->session_queue());
      session->add_output(output);
      engine->set_capture_session(session);
      engine->set_current_device(camera);
      session->start_running();
      plat::capture::sim::emit(*camera, 2);
      (void)engine->capture_mode();
      (void)engine->delegate().lock();
      (void)engine->video_configuration();
      session->stop_running();
      engine->set_capture_session(nullptr);
      engine->set_current_device(nullptr);
    });
  }
  host.join();
  answer_thread.join();
  ASSERT_TRUE(settle());
  EXPECT_FALSE(engine->capture_session_exists());
}

// A queued set-up counts as a session before one is set, and after a teardown is queued, clearing
// the session still counts until the teardown has run.
TEST_F(SharedFields, APendingSetUpOrTeardownCountsAsACaptureSession) {
  const auto engine = EngineUnderTest::make();
  const struct {
    const char* step;
    std::function<void()> act;
    bool exists;
  } steps[] = {
      {"set-up queued", [&] { engine->note_capture_session_set_up_queued(); }, true},
      {"set-up ran", [&] {
         engine->on_session_queue([&] { engine->set_capture_session(plat::capture::Session::make()); });
         engine->note_capture_session_set_up_ran();
       }, true},
      {"teardown queued", [&] { engine->note_capture_session_teardown_queued(); }, true},
      {"session gone, teardown still pending",
       [&] { engine->on_session_queue([&] { engine->set_capture_session(nullptr); }); }, true},
      {"teardown ran", [&] { engine->note_capture_session_teardown_ran(); }, false},
  };
  for (const auto& s : steps) {
    s.act();
    EXPECT_EQ(engine->capture_session_exists(), s.exists) << s.step;
  }
}

}  // namespace
}  // namespace molk_zuzo

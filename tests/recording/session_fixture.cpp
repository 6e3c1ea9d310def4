/*
 * Drives a CaptureEngineSession from tests. The session is made on a serial queue tagged with a
 * key, and engine() runs each call synchronously on that queue, so the session always finds itself
 * on its own queue. Helpers set up video and audio inputs from the shared configurations, begin a
 * clip, append numbered frames and tone, and end the clip. end_clip pumps the main loop until the
 * end callback arrives, then waits for background work to settle.
 */
#include "session_fixture.h"

#include <future>

#include <plat/dispatch/main_loop.h>
#include <plat/testing/settle.h>
#include <plat/testing/wait.h>

namespace molk_zuzo::testing {

using plat::media::Time;

void SessionTest::SetUp() {
  RecordingTest::SetUp();
  queue_ = plat::dispatch::Queue::serial("test.CaptureSession");
  queue_->set_specific(key_);
  session_ = CaptureEngineSession::make(queue_, key_);
}

void SessionTest::TearDown() {
  // Waits for queued work to finish before the session is destroyed.
  EXPECT_TRUE(plat::testing::settle());
  session_.reset();
  RecordingTest::TearDown();
}

// Frames start at 100 s and follow each other every 1/30 s.
Time SessionTest::frame_time(int index) { return Time::make(100, 1) + Time::make(index, 30); }

void SessionTest::engine(const std::function<void()>& work) { queue_->sync(work); }

void SessionTest::set_up_inputs() {
  engine([&] {
    const auto frame = numbered_sample(kWidth, kHeight, 0, frame_time(0));
    ASSERT_TRUE(
        session_->setup_video(video_configuration_->avcapture_settings_dictionary(frame, nullptr),
                              video_configuration_, frame->format_description()));
    const auto tone = tone_sample(frame_time(0));
    ASSERT_TRUE(
        session_->setup_audio(audio_configuration_->avcapture_settings_dictionary(tone, nullptr),
                              audio_configuration_, tone->format_description()));
  });
}

void SessionTest::begin_clip() {
  engine([&] { session_->begin_clip(); });
}

// Returns false unless the append callback reports success before the synchronous queue call
// returns.
bool SessionTest::append_frame(int index, std::optional<Time> time) {
  bool appended = false;
  engine([&] {
    session_->append_video(
        numbered_sample(kWidth, kHeight, index, time.value_or(frame_time(index))), nullptr,
        Time::make(1, 30), [&](bool ok) { appended = ok; });
  });
  return appended;
}

bool SessionTest::append_tone(Time time, int64_t frames) {
  // The audio callback may run after the queue call returns, so the future blocks until it
  // reports.
  std::promise<bool> written;
  engine([&] {
    session_->append_audio(tone_sample(time, frames), [&](bool ok) { written.set_value(ok); });
  });
  return written.get_future().get();
}

bool SessionTest::wait_until_inputs_ready() {
  return plat::testing::wait_until(
      [&] { return session_->is_video_ready() && session_->is_audio_ready(); });
}

ClipEnd SessionTest::end_clip() {
  ClipEnd end;
  session_->end_clip(
      [&](std::shared_ptr<CaptureEngineClip> clip, std::optional<plat::base::Error> error) {
        end.arrived = true;
        end.on_main = plat::dispatch::is_main_thread();
        end.clip = std::move(clip);
        end.error = std::move(error);
      });
  // The end callback is delivered through the main loop, which must be pumped here; on_main
  // records which thread it ran on.
  EXPECT_TRUE(plat::dispatch::MainLoop::run_until([&] { return end.arrived; }));
  EXPECT_TRUE(plat::testing::settle());
  return end;
}

}  // namespace molk_zuzo::testing

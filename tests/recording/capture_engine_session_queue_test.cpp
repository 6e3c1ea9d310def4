// The session-queue rule of the recording session, from the engine's side (work already on the
// session queue runs at once) and from the host's side (other threads wait for the queue), and
// the session's state read and written from several threads at once.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <plat/dispatch/main_loop.h>
#include <plat/dispatch/sim.h>
#include <plat/dispatch/thread_check.h>
#include <plat/testing/settle.h>
#include <plat/testing/wait.h>

#include <molk_zuzo/recording/capture_engine_session.h>

#include "session_fixture.h"

namespace molk_zuzo {
namespace {

using plat::media::Time;

// A clip that notes, at each read of its asset, whether the session queue was running it.
class ObservedClip : public CaptureEngineClip {
 public:
  // The key is held by reference, so it must outlive the clip; here it is the fixture's key_.
  ObservedClip(plat::fs::Url url, const plat::dispatch::SpecificKey& key)
      : CaptureEngineClip(std::move(url), std::nullopt), key_(key) {}

  std::shared_ptr<const plat::av::Asset> asset() override {
    reads_.fetch_add(1);
    // current_queue_has(key_) is true only while running on a queue tagged with that key, which is
    // how reads on the session queue are told apart.
    if (!plat::dispatch::current_queue_has(key_)) reads_off_queue_.fetch_add(1);
    return CaptureEngineClip::asset();
  }
  int reads() const { return reads_.load(); }
  int reads_off_queue() const { return reads_off_queue_.load(); }

 private:
  const plat::dispatch::SpecificKey& key_;
  std::atomic<int> reads_{0};
  std::atomic<int> reads_off_queue_{0};
};

class SessionQueueTest : public testing::SessionTest {
 protected:
  // Waits until `count` pieces of work are queued or running on the queue labelled `label`.
  static bool wait_for_work(const std::string& label, long count) {
    return plat::testing::wait_until(
        [&] { return plat::dispatch::sim::pending_work(label) == count; });
  }
};

TEST_F(SessionQueueTest, OnTheSessionQueueTheOperationsRunAtOnce) {
  set_up_inputs();
  const auto observed = std::make_shared<ObservedClip>(documents("observed.mp4"), key_);
  session_->set_clip(observed);
  testing::ClipEnd end;
  // Run on the session queue, each call finishes before the next line, so its state can be checked
  // right away.
  engine([&] {
    session_->begin_clip();
    EXPECT_TRUE(session_->is_ready());
    EXPECT_TRUE(session_->current_clip_has_started());
    session_->append_video(testing::numbered_sample(kWidth, kHeight, 0, frame_time(0)), nullptr,
                           Time::make(1, 30), nullptr);
    // asset() reads the clip's asset once, in place on the queue; the checks after the block count
    // that read.
    EXPECT_NE(session_->asset(), nullptr);
    session_->end_clip(
        [&](std::shared_ptr<CaptureEngineClip> clip, std::optional<plat::base::Error> error) {
          end.arrived = true;
          end.on_main = plat::dispatch::is_main_thread();
          end.clip = std::move(clip);
          end.error = std::move(error);
        });
    EXPECT_FALSE(session_->current_clip_has_started());
    // Right after end_clip the clip is no longer started, yet the session still reports ready
    // while the writer finishes.
    EXPECT_TRUE(session_->is_ready()) << "finishing";
  });
  EXPECT_EQ(observed->reads(), 1);
  EXPECT_EQ(observed->reads_off_queue(), 0);
  // The completion arrives on the main loop, and only after it does the session stop being ready.
  ASSERT_TRUE(plat::dispatch::MainLoop::run_until([&] { return end.arrived; }));
  EXPECT_TRUE(end.on_main);
  ASSERT_TRUE(end.clip);
  EXPECT_FALSE(session_->is_ready());

  engine([&] {
    session_->reset();
    EXPECT_FALSE(session_->is_video_setup());
  });
}

TEST_F(SessionQueueTest, FromOtherThreadsTheOperationsWaitForTheSessionQueue) {
  set_up_inputs();
  std::promise<void> release;
  // It starts as true, so the later check fails unless the earlier work really ran and saw the
  // session not ready.
  bool ready_seen_by_earlier_work = true;
  queue_->async([&] {
    release.get_future().wait();
    ready_seen_by_earlier_work = session_->is_ready();
  });
  std::promise<bool> ready_after_call;
  std::thread host([&] {
    session_->begin_clip();
    ready_after_call.set_value(session_->is_ready());
  });
  // Two pieces of work: the one blocked on `release` and the host's begin_clip, which is queued
  // behind it.
  ASSERT_TRUE(wait_for_work("test.CaptureSession", 2));
  release.set_value();
  // The host thread's begin_clip returns only after its work has run, so it already sees the
  // session ready.
  EXPECT_TRUE(ready_after_call.get_future().get());
  host.join();
  EXPECT_FALSE(ready_seen_by_earlier_work) << "the call ran after the work queued before it";

  // Called from the test thread, asset() still reads the clip on the session queue, as
  // reads_off_queue shows.
  const auto observed = std::make_shared<ObservedClip>(documents("observed.mp4"), key_);
  session_->set_clip(observed);
  EXPECT_NE(session_->asset(), nullptr);
  EXPECT_EQ(observed->reads(), 1);
  EXPECT_EQ(observed->reads_off_queue(), 0);

  session_->reset();
  EXPECT_FALSE(session_->is_video_setup());
  EXPECT_FALSE(session_->is_ready());
}

TEST_F(SessionQueueTest, EndingWaitsForTheAudioBeingWritten) {
  set_up_inputs();
  begin_clip();
  ASSERT_TRUE(append_frame(0));
  std::promise<void> release;
  std::promise<bool> started_while_writing;
  engine([&] {
    session_->append_audio(testing::tone_sample(frame_time(0)), [&](bool) {
      // The audio completion blocks on `release`, keeping the audio queue busy while the host
      // thread ends the clip.
      release.get_future().wait();
      started_while_writing.set_value(session_->current_clip_has_started());
    });
  });
  testing::ClipEnd end;
  std::thread host([&] {
    session_->end_clip(
        [&](std::shared_ptr<CaptureEngineClip> clip, std::optional<plat::base::Error>) {
          end.clip = std::move(clip);
          end.arrived = true;
        });
  });
  // The blocked audio work and the ending work queued behind it.
  ASSERT_TRUE(wait_for_work(CaptureEngineSession::audio_queue_identifier(), 2));
  release.set_value();
  host.join();
  // True means the audio completion ran while the clip was still open, so ending waited for it.
  EXPECT_TRUE(started_while_writing.get_future().get()) << "the clip closed after the audio";
  ASSERT_TRUE(plat::dispatch::MainLoop::run_until([&] { return end.arrived; }));
  ASSERT_TRUE(end.clip);
  EXPECT_EQ(end.clip->asset()->tracks(plat::media::MediaType::audio).size(), 1u);
}

TEST_F(SessionQueueTest, MergeIsAlwaysQueued) {
  const auto observed = std::make_shared<ObservedClip>(documents("observed.mp4"), key_);
  session_->set_clip(observed);
  bool answered = false;
  engine([&] {
    // Even from the session queue, merge_clips only queues its work; the clip is not read before
    // the block returns.
    session_->merge_clips("960x540", [&](auto, auto) { answered = true; });
    EXPECT_EQ(observed->reads(), 0) << "not inside the calling work";
  });
  ASSERT_TRUE(plat::dispatch::MainLoop::run_until([&] { return answered; }));
  EXPECT_EQ(observed->reads(), 1);
  EXPECT_EQ(observed->reads_off_queue(), 0);
}

TEST_F(SessionQueueTest, AudioWorkKeepsItsSessionAlive) {
  set_up_inputs();
  begin_clip();
  std::promise<void> release;
  std::promise<bool> written;
  engine([&] {
    // The first completion blocks on `release`, so both audio appends are still pending when the
    // test drops its reference.
    session_->append_audio(testing::tone_sample(frame_time(0)), [&](bool ok) {
      release.get_future().wait();
      written.set_value(ok);
    });
    // The second buffer starts 1024 samples after the first, just where the first ends.
    session_->append_audio(testing::tone_sample(frame_time(0) + Time::make(1024, 44'100)), nullptr);
  });
  const std::weak_ptr<CaptureEngineSession> weak = session_;
  session_.reset();
  // The queued audio work still holds the session, so dropping the test's pointer does not destroy
  // it.
  EXPECT_FALSE(weak.expired());
  release.set_value();
  EXPECT_TRUE(written.get_future().get());
  // Once all queues have drained, no work holds the session and the last reference is gone.
  EXPECT_TRUE(plat::testing::settle());
  EXPECT_TRUE(weak.expired());
}

// The calls that do not wait for the session queue abort at once when made off it.
TEST_F(SessionQueueTest, CallsThatRequireTheSessionQueueAbortOffIt) {
  // The abort checks exist only in builds with thread checks, so the test is skipped otherwise.
  if (!plat::dispatch::thread_checks_enabled) GTEST_SKIP() << "built without thread checks";
  const auto frame = testing::numbered_sample(kWidth, kHeight, 0, frame_time(0));
  const auto tone = testing::tone_sample(frame_time(0));
  const auto other = plat::dispatch::Queue::serial("test.other");
  const auto on_other_queue = [&](const std::function<void()>& call) { other->sync(call); };
  struct Case {
    const char* call;
    std::function<void()> misuse;
    const char* place;
  };
  const std::vector<Case> cases = {
      {"append_video",
       [&] { session_->append_video(frame, nullptr, Time::make(1, 30), nullptr); },
       "a thread outside any queue"},
      {"append_video",
       [&] {
         on_other_queue([&] {
           session_->append_video(frame->image_buffer(), nullptr, 100, Time::make(1, 30), nullptr);
         });
       },
       "queue 'test.other'"},
      {"setup_video",
       [&] {
         (void)session_->setup_video(std::nullopt, video_configuration_,
                                     frame->format_description());
       },
       "a thread outside any queue"},
      {"setup_audio",
       [&] {
         on_other_queue([&] {
           (void)session_->setup_audio(std::nullopt, audio_configuration_,
                                       tone->format_description());
         });
       },
       "queue 'test.other'"},
  };
  for (const auto& c : cases) {
    // The expected message is built from the call and the place, for example
    // "CaptureEngineSession::append_video: on the session queue: called on a thread outside any
    // queue".
    EXPECT_DEATH(c.misuse(), std::string("CaptureEngineSession::") + c.call +
                                 ": on the session queue: called on " + c.place);
  }
}

TEST_F(SessionQueueTest, StateReadFromOtherThreadsWhileTheClipIsWritten) {
  set_up_inputs();
  begin_clip();
  std::atomic<bool> done{false};
  // The reader polls every getter in a loop while frames, tones and the finish are written on
  // other threads.
  std::thread reader([&] {
    while (!done.load()) {
      session_->current_clip_has_started();
      session_->current_clip_duration();
      session_->current_clip_has_video();
      session_->current_clip_has_audio();
      session_->is_ready();
      session_->pixel_buffer_pool();
      session_->url();
    }
  });
  for (int k = 0; k < 10; ++k) {
    // The result is ignored here; the test is about reads made at the same time as the writes.
    append_frame(k);
    engine([&] { session_->append_audio(testing::tone_sample(frame_time(k), 1'470), nullptr); });
  }
  const auto end = end_clip();
  // `done` is set only after end_clip returns, so the reader also runs while the clip finishes.
  done.store(true);
  reader.join();
  ASSERT_TRUE(end.clip);
  EXPECT_FALSE(session_->current_clip_has_started());
}

}  // namespace
}  // namespace molk_zuzo

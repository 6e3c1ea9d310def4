#pragma once
// A recording session bound to a test session queue marked with its key, as the engine binds
// it, with helpers that call it the way the engine's sample intake does.

#include <functional>
#include <memory>
#include <optional>

#include <plat/dispatch/queue.h>

#include <molk_zuzo/capture_engine/capture_engine_audio_configuration.h>
#include <molk_zuzo/capture_engine/capture_engine_video_configuration.h>
#include <molk_zuzo/recording/capture_engine_session.h>

#include "recording_fixture.h"

namespace molk_zuzo::testing {

// What an end of clip reported.
struct ClipEnd {
  bool arrived = false;
  bool on_main = false;
  std::shared_ptr<CaptureEngineClip> clip;
  std::optional<plat::base::Error> error;
};

class SessionTest : public RecordingTest {
 protected:
  static constexpr int kWidth = 160;
  static constexpr int kHeight = 96;

  void SetUp() override;
  void TearDown() override;

  // Source time of frame `index` of a 30 fps capture that began at 100 s.
  static plat::media::Time frame_time(int index);

  // Runs `work` on the session queue and waits for it, as the engine's own calls run.
  void engine(const std::function<void()>& work);
  // Sets up both writer inputs from a first frame and a first audio buffer.
  void set_up_inputs();
  void begin_clip();
  // Appends frame `index` at `time` (frame_time(index) by default) on the session queue.
  bool append_frame(int index, std::optional<plat::media::Time> time = std::nullopt);
  // Waits until both inputs take more data, as a live capture would find them most of the time;
  // false on timeout.
  bool wait_until_inputs_ready();
  // Appends `frames` of tone at `time` and waits until the audio queue has written it.
  bool append_tone(plat::media::Time time, int64_t frames = 1024);
  // Ends the clip from the main thread and waits for the completion and the work after it.
  ClipEnd end_clip();

  plat::dispatch::SpecificKey key_;
  plat::dispatch::QueueRef queue_;
  std::shared_ptr<CaptureEngineVideoConfiguration> video_configuration_ =
      std::make_shared<CaptureEngineVideoConfiguration>();
  std::shared_ptr<CaptureEngineAudioConfiguration> audio_configuration_ =
      std::make_shared<CaptureEngineAudioConfiguration>();
  std::shared_ptr<CaptureEngineSession> session_;
};

}  // namespace molk_zuzo::testing

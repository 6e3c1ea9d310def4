/*
 * Tests of CaptureEngineSession's lifecycle: its idle state, input setup, beginning and ending
 * clips, how the clip duration is worked out, the holding and dropping of audio the writer cannot
 * take, writer and file failures, reset, clips one after another, and merge export. Each test
 * drives the session through the fixture's set_up_inputs, begin_clip, append_frame, append_tone
 * and end_clip helpers. Failures are injected with the plat::*::sim hooks before the step they
 * target; most hooks take a count of calls to fail. Console output is captured with
 * plat::log::sim::Capture to check the exact lines logged.
 */
#include <molk_zuzo/recording/capture_engine_session.h>

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include <plat/av/error.h>
#include <plat/av/settings_keys.h>
#include <plat/av/sim.h>
#include <plat/dispatch/main_loop.h>
#include <plat/dispatch/sim.h>
#include <plat/fs/directories.h>
#include <plat/fs/files.h>
#include <plat/log/log.h>
#include <plat/media/sim.h>
#include <plat/testing/settle.h>

#include <molk_zuzo/capture_engine/capture_engine_error.h>

#include "session_fixture.h"

namespace molk_zuzo {
namespace {

using plat::fs::Url;
using plat::media::Time;

class CaptureEngineSessionTest : public testing::SessionTest {
 protected:
  // The default clip location, video_raw.mp4 in documents.
  Url raw() const { return documents("video_raw.mp4"); }
};

TEST_F(CaptureEngineSessionTest, StartsIdleWithTheClipFileInDocuments) {
  EXPECT_EQ(session_->output_directory(),
            plat::fs::directory_url(plat::fs::Directory::documents).path());
  EXPECT_EQ(session_->file_type(), plat::av::FileType::mp4);
  EXPECT_EQ(session_->file_extension(), "mp4");
  EXPECT_EQ(session_->clip(), nullptr);
  EXPECT_EQ(session_->last_clip_url(), std::nullopt);
  EXPECT_EQ(session_->asset(), nullptr);
  EXPECT_EQ(session_->pixel_buffer_pool(), nullptr);
  EXPECT_FALSE(session_->is_video_setup());
  EXPECT_FALSE(session_->is_video_ready());
  EXPECT_FALSE(session_->is_audio_setup());
  EXPECT_FALSE(session_->is_audio_ready());
  EXPECT_FALSE(session_->is_ready());
  EXPECT_FALSE(session_->current_clip_has_started());
  EXPECT_FALSE(session_->current_clip_has_video());
  EXPECT_FALSE(session_->current_clip_has_audio());
  EXPECT_EQ(session_->current_clip_duration(), Time::zero());
  EXPECT_EQ(CaptureEngineSession::audio_queue_identifier(),
            "org.molk-zuzo.CaptureEngine.session.audioQueue");
  EXPECT_EQ(CaptureEngineSession::session_queue_identifier(),
            "org.molk-zuzo.CaptureEngine.sessionQueue");

  // The URL is only a location.
  ASSERT_EQ(testing::write_movie(raw().path(), {}), plat::av::WriterStatus::completed);
  EXPECT_EQ(session_->url(), raw());
  EXPECT_TRUE(plat::fs::exists(raw().path()));
  session_->set_file_extension("mov");
  EXPECT_EQ(session_->url(), documents("video_raw.mov"));
}

TEST_F(CaptureEngineSessionTest, InputSetUp) {
  plat::log::sim::Capture console;
  const auto frame = testing::numbered_sample(kWidth, kHeight, 0, frame_time(0));
  const auto settings = video_configuration_->avcapture_settings_dictionary(frame, nullptr);
  plat::base::Dict no_codec = *settings;
  // These settings are kept whole except for the codec entry.
  no_codec.erase(std::string(plat::av::key::codec));
  engine([&] {
    // Neither settings nor a format description, and settings missing the codec, both fail and
    // each logs one video failure line.
    EXPECT_FALSE(session_->setup_video(std::nullopt, video_configuration_));
    EXPECT_FALSE(session_->setup_video(no_codec, video_configuration_));
    EXPECT_FALSE(session_->is_video_setup());
    // The audio setup failure logs nothing, since the console check below expects only the two
    // video lines.
    EXPECT_FALSE(session_->setup_audio(std::nullopt, audio_configuration_, nullptr));
    EXPECT_FALSE(session_->is_audio_setup());

    EXPECT_TRUE(session_->setup_video(settings, video_configuration_));
    EXPECT_TRUE(session_->is_video_setup());
    // With no settings, a format description alone is enough to set up video.
    EXPECT_TRUE(
        session_->setup_video(std::nullopt, video_configuration_, frame->format_description()));
    // Being set up is not being ready; readiness comes only once a writer exists.
    EXPECT_FALSE(session_->is_video_ready()) << "not before writing";
  });
  EXPECT_EQ(
      console.printed(),
      std::vector<std::string>(2, "CaptureEngineSession, configuration failure for video output"));
}

TEST_F(CaptureEngineSessionTest, EndingWithoutAClipIsNotReadyToRecord) {
  // With no clip begun, the completion is still delivered on the main thread, carrying
  // not_ready_to_record.
  const auto end = end_clip();
  ASSERT_TRUE(end.arrived);
  EXPECT_TRUE(end.on_main);
  EXPECT_EQ(end.clip, nullptr);
  EXPECT_EQ(end.error, to_error(CaptureEngineError::not_ready_to_record));
  EXPECT_EQ(end.error->description, "CaptureEngine is not ready to record");
}

// A clip begun with nothing appended leaves no clip and no error; its file is removed, and the
// earlier clip stays current.
TEST_F(CaptureEngineSessionTest, AnEmptyClipIsDiscarded) {
  const auto earlier = CaptureEngineClip::make(documents("earlier.mp4"));
  session_->set_clip(earlier);
  set_up_inputs();
  begin_clip();
  EXPECT_TRUE(session_->is_ready());
  EXPECT_TRUE(session_->current_clip_has_started());
  EXPECT_TRUE(plat::fs::exists(raw().path()));

  const auto end = end_clip();
  EXPECT_TRUE(end.on_main);
  EXPECT_EQ(end.clip, nullptr);
  EXPECT_EQ(end.error, std::nullopt);
  EXPECT_FALSE(plat::fs::exists(raw().path()));
  EXPECT_EQ(session_->clip(), earlier);
  EXPECT_FALSE(session_->is_ready());
  EXPECT_FALSE(session_->current_clip_has_started());
}

// A second begin_clip only logs; the open clip keeps its frame and its 1/30 s duration.
TEST_F(CaptureEngineSessionTest, ASecondBeginChangesNothing) {
  set_up_inputs();
  begin_clip();
  ASSERT_TRUE(append_frame(0));
  plat::log::sim::Capture console;
  begin_clip();
  EXPECT_EQ(console.printed(),
            std::vector<std::string>{"CaptureEngine, clip has already been created."});
  EXPECT_TRUE(session_->current_clip_has_video());
  EXPECT_EQ(session_->current_clip_duration(), Time::make(1, 30));
}

// The first buffer sets the clip's start even though it has no image and is refused.
TEST_F(CaptureEngineSessionTest, TheFirstBufferFixesTheStartEvenWhenNotWritten) {
  set_up_inputs();
  begin_clip();
  bool appended = true;
  engine([&] {
    const auto without_image = plat::media::sim::make_video_buffer(
        {.width = kWidth, .height = kHeight, .presentation = frame_time(0), .with_image = false});
    session_->append_video(without_image, nullptr, Time::make(1, 30),
                           [&](bool ok) { appended = ok; });
  });
  EXPECT_FALSE(appended);
  EXPECT_FALSE(session_->current_clip_has_video());
  ASSERT_TRUE(append_frame(1));
  // Frame 1 is 1/30 s after that start and is shown for 1/30 s, so the duration is 2/30 s.
  EXPECT_EQ(session_->current_clip_duration(), Time::make(2, 30));
  const auto end = end_clip();
  ASSERT_TRUE(end.clip);
  EXPECT_NEAR(end.clip->duration().seconds(), 2.0 / 30, 0.001);
}

TEST_F(CaptureEngineSessionTest, DurationFollowsAudioUntilTheFirstVideoFrame) {
  set_up_inputs();
  begin_clip();
  ASSERT_TRUE(append_tone(frame_time(0), 441));
  EXPECT_TRUE(session_->current_clip_has_audio());
  // 441 samples at 44'100 Hz is 1/100 s; while no frame has come, the duration follows the audio.
  EXPECT_EQ(session_->current_clip_duration(), Time::make(441, 44'100));
  ASSERT_TRUE(append_tone(frame_time(0) + Time::make(441, 44'100), 882));
  // 441 + 882 = 1'323 samples, 0.03 s.
  EXPECT_EQ(session_->current_clip_duration(), Time::make(1'323, 44'100));
  ASSERT_TRUE(append_frame(1));
  // From the first frame on, the video sets the duration: frame 1 ends at 2/30 s.
  EXPECT_EQ(session_->current_clip_duration(), Time::make(2, 30));
  ASSERT_TRUE(append_tone(frame_time(0) + Time::make(1'323, 44'100), 4'410));
  // The next tone reaches 5'733 samples, about 0.13 s, past 2/30 s, yet the duration stays with
  // the video.
  EXPECT_EQ(session_->current_clip_duration(), Time::make(2, 30));
}

TEST_F(CaptureEngineSessionTest, TimescaleSpreadsFramesAndMovesTheOffset) {
  video_configuration_->set_timescale(2.0);
  set_up_inputs();
  begin_clip();
  for (int k = 0; k < 4; ++k) {
    ASSERT_TRUE(wait_until_inputs_ready());
    ASSERT_TRUE(append_frame(k));
    // With a timescale of 2, frame 0 ends at 2/30 s and frame k ≥ 1 at (2k+1)/30 s; after frame 3
    // that is 7/30 s.
    EXPECT_EQ(session_->current_clip_duration(), Time::make(k == 0 ? 2 : 2 * k + 1, 30))
        << "after frame " << k;
  }
  video_configuration_->set_timescale(1.0);
  ASSERT_TRUE(append_frame(4));
  // Back at a timescale of 1, frame 4 adds a single 1/30 s, from 7/30 to 8/30 s.
  EXPECT_EQ(session_->current_clip_duration(), Time::make(8, 30)) << "offset kept, no scaling";
}

TEST_F(CaptureEngineSessionTest, RefusedAudioIsWrittenFirstWithTheNextBuffer) {
  set_up_inputs();
  // No writer yet: the input cannot take the buffer, which waits.
  EXPECT_FALSE(append_tone(frame_time(0)));
  begin_clip();
  ASSERT_TRUE(append_frame(1));
  // The refused tone is written ahead of this one.
  EXPECT_TRUE(append_tone(frame_time(1)));
  EXPECT_TRUE(session_->current_clip_has_audio());
}

TEST_F(CaptureEngineSessionTest, AudioThatCannotBeShiftedIsLost) {
  set_up_inputs();
  begin_clip();
  ASSERT_TRUE(append_frame(0));
  // One copy of timing fails, so the next tone cannot be shifted.
  plat::media::sim::fail_next_timing_copies(1);
  // The append still reports success, but that buffer is lost and the clip has no audio yet.
  EXPECT_TRUE(append_tone(frame_time(0)));
  EXPECT_FALSE(session_->current_clip_has_audio());
  EXPECT_TRUE(append_tone(frame_time(1)));
  EXPECT_TRUE(session_->current_clip_has_audio());
}

// With the audio input refused, no tone can be written, so every tone waits.
TEST_F(CaptureEngineSessionTest, WaitingAudioIsBoundedAndDroppedAtTheEndOfTheClip) {
  plat::av::sim::refuse_add_input(plat::media::MediaType::audio);
  set_up_inputs();
  plat::log::sim::Capture console;
  begin_clip();
  ASSERT_TRUE(append_frame(0));
  std::vector<std::weak_ptr<const plat::media::SampleBuffer>> appended;
  for (int i = 0; i < 60; ++i) {
    const auto tone = testing::tone_sample(frame_time(0) + Time::make(1024 * i, 44'100));
    appended.push_back(tone);
    std::promise<bool> written;
    engine([&] { session_->append_audio(tone, [&](bool ok) { written.set_value(ok); }); });
    // Each append reports false, since the buffer is only held, not written.
    EXPECT_FALSE(written.get_future().get());
  }
  // About one second of audio (43 buffers of 1024 frames) waits; the oldest went.
  EXPECT_TRUE(appended.front().expired());
  EXPECT_FALSE(appended.back().expired());
  int waiting = 0;
  for (const auto& buffer : appended) waiting += buffer.expired() ? 0 : 1;
  // 43 × 1024 = 44'032 samples is just under one second at 44'100 Hz; a 44th buffer would make
  // 45'056, over a second.
  EXPECT_EQ(waiting, 43);
  EXPECT_EQ(
      console.printed(),
      (std::vector<std::string>{
          "CaptureEngine, could not add audio input to session",
          "CaptureEngineSession, audio that could not be written for over a second was dropped"}));

  const auto end = end_clip();
  ASSERT_TRUE(end.clip);
  // Ending the clip lets go of every held buffer.
  for (const auto& buffer : appended) EXPECT_TRUE(buffer.expired());
}

TEST_F(CaptureEngineSessionTest, WriterFailures) {
  struct Case {
    const char* what;
    std::function<void()> fail;
    std::string line;
  };
  const Case cases[] = {
      {"creation", [] { plat::av::sim::fail_writer_creation(1); },
       "CaptureEngine could not create asset writer"},
      {"start", [] { plat::av::sim::fail_start_writing(1); },
       "CaptureEngine, writer encountered an error "},
  };
  set_up_inputs();
  for (const Case& c : cases) {
    c.fail();
    plat::log::sim::Capture console;
    begin_clip();
    ASSERT_EQ(console.printed().size(), 1u) << c.what;
    // rfind(line, 0) == 0 checks that the logged line starts with the expected text, since the
    // start failure's line carries more text after it.
    EXPECT_EQ(console.printed().front().rfind(c.line, 0), 0u) << console.printed().front();
    EXPECT_FALSE(session_->is_ready()) << c.what;
    EXPECT_FALSE(session_->current_clip_has_started()) << c.what;
    // After either failure no file is left, and frames are refused.
    EXPECT_FALSE(plat::fs::exists(raw().path())) << c.what;
    EXPECT_FALSE(append_frame(0)) << c.what;
  }
}

TEST_F(CaptureEngineSessionTest, RefusedInputsLetTheWriterGoOn) {
  // Only the video input is refused, so the writer still starts and takes the audio.
  plat::av::sim::refuse_add_input(plat::media::MediaType::video);
  set_up_inputs();
  plat::log::sim::Capture console;
  begin_clip();
  EXPECT_EQ(console.printed(),
            std::vector<std::string>{"CaptureEngine, could not add video input to session"});
  EXPECT_TRUE(session_->is_ready());
  EXPECT_FALSE(append_frame(0));
  EXPECT_TRUE(append_tone(frame_time(0)));
  const auto end = end_clip();
  ASSERT_TRUE(end.clip);
  // The clip ends up with no video track.
  EXPECT_TRUE(end.clip->asset()->tracks(plat::media::MediaType::video).empty());
}

TEST_F(CaptureEngineSessionTest, AFailedFinishKeepsTheEarlierClipAndLeavesNoFile) {
  const auto earlier = CaptureEngineClip::make(documents("earlier.mp4"));
  session_->set_clip(earlier);
  set_up_inputs();
  begin_clip();
  ASSERT_TRUE(append_frame(0));
  const auto error = plat::av::make_error(plat::av::ErrorCode::write_failed, "cannot finish");
  // The next finish fails with this error.
  plat::av::sim::fail_finish(1, error);
  const auto end = end_clip();
  EXPECT_TRUE(end.on_main);
  EXPECT_EQ(end.clip, nullptr);
  // The finish error is passed through as it is, the earlier clip stays current, and the partial
  // file is removed.
  EXPECT_EQ(end.error, error);
  EXPECT_EQ(session_->clip(), earlier);
  EXPECT_FALSE(session_->is_ready());
  EXPECT_FALSE(plat::fs::exists(raw().path()));
}

TEST_F(CaptureEngineSessionTest, AFullDiskLeavesNoHalfWrittenClip) {
  // Writes to the clip's path fail once 4'000 bytes have been written.
  plat::fs::sim::fail_writes_after(raw().path(), 4'000);
  set_up_inputs();
  begin_clip();
  // Every frame goes in (none refused for a busy encoder), until the disk is full.
  for (int i = 0; i < 30; ++i) {
    // The loop stops at the first input that does not become ready or the first frame refused.
    if (!wait_until_inputs_ready() || !append_frame(i)) break;
  }
  const auto end = end_clip();
  EXPECT_EQ(end.clip, nullptr);
  ASSERT_TRUE(end.error);
  EXPECT_EQ(end.error->code, 0) << end.error->description;
  // A failed finish removes the partial file.
  EXPECT_FALSE(plat::fs::exists(raw().path()));
}

TEST_F(CaptureEngineSessionTest, TheEarlierFileGoesOnlyWhenTheNextClipBegins) {
  ASSERT_EQ(testing::write_movie(raw().path(), {.frames = 3}), plat::av::WriterStatus::completed);
  set_up_inputs();
  plat::log::sim::Capture console;
  // Removing the earlier file fails, so the writer cannot be created over it.
  plat::fs::sim::fail_remove(raw().path());
  begin_clip();
  ASSERT_EQ(console.printed().size(), 3u);
  EXPECT_EQ(console.printed()[1], "CaptureEngine, could not remove file at path");
  EXPECT_EQ(console.printed()[2], "CaptureEngine could not create asset writer");
  EXPECT_FALSE(session_->is_ready());
  // The earlier three-frame movie is still whole, 3/30 s long.
  EXPECT_EQ(CaptureEngineClip::make(raw())->duration(), Time::make(3, 30)) << "left whole";

  // Resetting the file simulation clears the failing remove, and the sandbox is set again so paths
  // still resolve inside it.
  plat::fs::sim::reset();
  plat::fs::sim::set_sandbox(sandbox_.path());
  begin_clip();
  // This time the earlier file is removed, which is logged, before the new clip begins.
  EXPECT_EQ(console.printed().back(), "file \"video_raw\" removed");
  EXPECT_TRUE(session_->is_ready());
}

TEST_F(CaptureEngineSessionTest, AnotherOutputDirectoryLeavesDocumentsAlone) {
  ASSERT_EQ(testing::write_movie(raw().path(), {.frames = 3}), plat::av::WriterStatus::completed);
  const std::string elsewhere = sandbox_.path() + "/Elsewhere";
  ASSERT_TRUE(plat::fs::create_directories(elsewhere));
  // The output directory is set before begin_clip, so the clip is written there.
  session_->set_output_directory(elsewhere);
  set_up_inputs();
  begin_clip();
  ASSERT_TRUE(append_frame(0));
  const auto end = end_clip();
  ASSERT_TRUE(end.clip);
  EXPECT_EQ(end.clip->url(), Url::file(elsewhere + "/video_raw.mp4"));
  // The movie in documents is left whole.
  EXPECT_EQ(CaptureEngineClip::make(raw())->duration(), Time::make(3, 30));
}

TEST_F(CaptureEngineSessionTest, ResetEndsTheClipWithoutCompletionAndDropsTheInputs) {
  set_up_inputs();
  begin_clip();
  ASSERT_TRUE(append_frame(0));
  session_->reset();
  // After reset and a settle, no queue holds work, so no end completion was queued.
  EXPECT_TRUE(plat::testing::settle());
  EXPECT_TRUE(plat::dispatch::sim::all_idle()) << "no completion queued";
  EXPECT_FALSE(session_->is_video_setup());
  EXPECT_FALSE(session_->is_audio_setup());
  EXPECT_FALSE(session_->is_ready());
  ASSERT_NE(session_->clip(), nullptr);
  // The clip made so far stays current with its one frame, 1/30 s.
  EXPECT_EQ(session_->clip()->duration(), Time::make(1, 30));

  // The next clip needs its inputs again.
  begin_clip();
  // reset dropped the inputs, so the next clip refuses frames until they are set up again.
  EXPECT_FALSE(append_frame(1));
  session_->reset();
  EXPECT_TRUE(plat::testing::settle());
  // Resetting a clip with nothing in it removes its file.
  EXPECT_FALSE(plat::fs::exists(raw().path())) << "the empty clip was discarded";
}

TEST_F(CaptureEngineSessionTest, ClipsOneAfterAnotherReuseTheInputSettings) {
  set_up_inputs();
  for (int take = 0; take < 3; ++take) {
    begin_clip();
    for (int i = 0; i < 3 + take; ++i) {
      ASSERT_TRUE(wait_until_inputs_ready());
      // Each take's frames start at 10·take/30 s, so take 1 starts at 10/30 s; its duration still
      // counts only its own frames, (3 + take)/30 s.
      ASSERT_TRUE(append_frame(i, frame_time(10 * take + i)));
    }
    ASSERT_TRUE(append_tone(frame_time(10 * take)));
    const auto end = end_clip();
    ASSERT_TRUE(end.clip) << "take " << take;
    EXPECT_EQ(end.clip->duration(), Time::make(3 + take, 30)) << "take " << take;
    EXPECT_EQ(session_->clip(), end.clip);
    // Every take reuses the same file name.
    EXPECT_EQ(session_->last_clip_url(), raw());
  }
}

TEST_F(CaptureEngineSessionTest, MergeExportsTheClip) {
  std::optional<Url> merged;
  std::optional<plat::base::Error> error;
  bool answered = false;
  auto answer = [&](std::optional<Url> url, std::optional<plat::base::Error> e) {
    EXPECT_TRUE(plat::dispatch::is_main_thread());
    merged = std::move(url);
    error = std::move(e);
    answered = true;
  };
  // With no clip recorded, merge answers unknown and no URL.
  session_->merge_clips("960x540", answer);
  ASSERT_TRUE(plat::dispatch::MainLoop::run_until([&] { return answered; }));
  EXPECT_EQ(merged, std::nullopt);
  EXPECT_EQ(error, to_error(CaptureEngineError::unknown));

  set_up_inputs();
  begin_clip();
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(wait_until_inputs_ready());
    ASSERT_TRUE(append_frame(i));
  }
  ASSERT_TRUE(end_clip().clip);
  answered = false;
  session_->merge_clips("960x540", answer);
  ASSERT_TRUE(plat::dispatch::MainLoop::run_until([&] { return answered; }));
  // The export is written to video_merge.mp4, leaves the raw clip in place, and keeps its four
  // frames, 4/30 s.
  EXPECT_EQ(merged, documents("video_merge.mp4"));
  EXPECT_EQ(error, std::nullopt);
  EXPECT_TRUE(plat::fs::exists(raw().path()));
  EXPECT_EQ(CaptureEngineClip::make(*merged)->duration(), Time::make(4, 30));

  answered = false;
  // An unknown preset name fails with unknown as well.
  session_->merge_clips("no such preset", answer);
  ASSERT_TRUE(plat::dispatch::MainLoop::run_until([&] { return answered; }));
  EXPECT_EQ(error, to_error(CaptureEngineError::unknown));
}

}  // namespace
}  // namespace molk_zuzo

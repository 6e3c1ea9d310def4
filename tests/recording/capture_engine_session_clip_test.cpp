// Clips written by the recording session, read back from the file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <plat/av/image_generator.h>
#include <plat/fs/sim.h>
#include <plat/testing/movie_probe.h>
#include <plat/testing/wait.h>

#include <molk_zuzo/recording/capture_engine_session.h>

#include "recording/asset_writer_metadata.h"
#include "session_fixture.h"

namespace molk_zuzo {
namespace {

using plat::media::MediaType;
using plat::media::Time;

// Fixture for tests that record through the session and then read the finished clip back, both
// with the platform's asset API and with an independent movie probe.
class SessionClipTest : public testing::SessionTest {
 protected:
  // Frames 0 … count-1, each followed by the tone that covers its 1/30 s.
  void record(int count) {
    // Each frame waits for the inputs to be ready first, so no frame is refused by a busy input.
    // The tone is 1'470 samples because 44'100 / 30 = 1'470, one frame's span at the 44.1 kHz rate
    // the clip is checked for.
    for (int k = 0; k < count; ++k) {
      ASSERT_TRUE(wait_until_inputs_ready());
      ASSERT_TRUE(append_frame(k));
      ASSERT_TRUE(append_tone(frame_time(k), 1'470));
    }
  }

  // The frame number shown at `time` in the clip.
  static int shown_at(const plat::av::ImageGenerator& generator, Time time) {
    const auto image = generator.image_at(time);
    // A failed decode gives -2, which no expected frame number in these tests equals, so it can
    // only fail the comparison.
    return image.ok() ? testing::frame_number(*image) : -2;
  }
};

TEST_F(SessionClipTest, FramesAndToneComeBackAsAppended) {
  set_up_inputs();
  begin_clip();
  record(12);
  // Twelve frames of 1/30 s each give 12/30 s, and the duration counts the display time of the
  // last frame as well as its start.
  EXPECT_EQ(session_->current_clip_duration(), Time::make(12, 30));
  const auto end = end_clip();
  ASSERT_TRUE(end.clip);
  EXPECT_EQ(end.error, std::nullopt);
  EXPECT_EQ(end.clip->url(), documents("video_raw.mp4"));
  EXPECT_EQ(session_->clip(), end.clip);

  // Decoded back independently of the platform's asset reader.
  const std::string path = end.clip->url()->path();
  // probe_movie reads the file's boxes and streams itself, so these checks do not depend on the
  // asset reader used below.
  const auto facts = plat::testing::probe_movie(path);
  ASSERT_TRUE(facts);
  ASSERT_FALSE(facts->boxes.empty());
  EXPECT_EQ(facts->boxes.front(), "ftyp");
  ASSERT_TRUE(facts->video());
  EXPECT_EQ(facts->video()->codec, "h264");
  EXPECT_EQ(facts->video()->width, kWidth);
  EXPECT_EQ(facts->video()->height, kHeight);
  // One packet per appended frame, and the stream ends at 12/30 = 0.4 s.
  EXPECT_EQ(facts->video()->packets, 12);
  EXPECT_NEAR(facts->video()->first_seconds, 0, 0.001);
  EXPECT_NEAR(facts->video()->end_seconds, 0.4, 0.001);
  // decode_video_luma yields one entry per decoded frame, so all twelve frames must decode.
  EXPECT_EQ(plat::testing::decode_video_luma(path).size(), 12u);
  ASSERT_TRUE(facts->audio());
  EXPECT_EQ(facts->audio()->codec, "aac");
  EXPECT_EQ(facts->audio()->sample_rate, 44'100);
  EXPECT_EQ(facts->audio()->channels, 1);
  // The audio tolerance is 0.03 s, wider than the video's, because AAC is written in blocks of
  // 1024 samples: 1024 / 44'100 ≈ 0.023 s.
  EXPECT_NEAR(facts->audio()->first_seconds, 0, 0.03);
  EXPECT_NEAR(facts->audio()->end_seconds, 0.4, 0.03);

  const auto asset = end.clip->asset();
  EXPECT_NEAR(asset->duration().seconds(), 0.4, 0.001);
  const auto video = asset->tracks(MediaType::video);
  ASSERT_EQ(video.size(), 1u);
  EXPECT_EQ(video.front().natural_size(), (plat::geo::Size{kWidth, kHeight}));
  EXPECT_FLOAT_EQ(end.clip->frame_rate(), 30);
  const auto audio = asset->tracks(MediaType::audio);
  ASSERT_EQ(audio.size(), 1u);
  EXPECT_NEAR(audio.front().time_range().start.seconds(), 0, 0.03);
  EXPECT_NEAR(audio.front().time_range().end().seconds(), 0.4, 0.03);

  const auto generator = plat::av::ImageGenerator::make(asset);
  for (int k = 0; k < 12; ++k) {
    // Each check samples the middle of frame k's 1/30 s slot, (2k+1)/60 s; for k = 3 that is 7/60
    // s, between 6/60 and 8/60. The expected k % 10 means frames 10 and 11 read back as 0 and 1.
    EXPECT_EQ(shown_at(*generator, Time::make(2 * k + 1, 60)), k % 10) << "frame " << k;
  }
}

TEST_F(SessionClipTest, AClipAfterTheOutputFolderWasRemovedIsWritten) {
  set_up_inputs();
  begin_clip();
  record(3);
  ASSERT_TRUE(end_clip().clip);
  // The whole documents folder goes between the two clips, so the second clip must create its
  // folder again before writing.
  std::filesystem::remove_all(documents("").path());

  begin_clip();
  record(3);
  const auto end = end_clip();
  ASSERT_TRUE(end.clip);
  EXPECT_EQ(end.error, std::nullopt);
  const auto facts = plat::testing::probe_movie(documents("video_raw.mp4").path());
  ASSERT_TRUE(facts && facts->video());
  // Three packets shows the second clip holds only its own frames.
  EXPECT_EQ(facts->video()->packets, 3);
}

TEST_F(SessionClipTest, AudioAheadOfTheVideoEndsWithTheClip) {
  set_up_inputs();
  begin_clip();
  // Thirty frames make exactly one second of video.
  record(30);
  // The microphone runs on for three more seconds while no frame comes.
  for (int k = 30; k < 120; ++k) {
    // Only the audio input is waited for, since no frame is appended in this loop; the 90 tones
    // add three seconds past the last frame.
    ASSERT_TRUE(plat::testing::wait_until([&] { return session_->is_audio_ready(); }));
    ASSERT_TRUE(append_tone(frame_time(k), 1'470));
  }
  // The duration stays at one second: once video exists it follows the video, not the later audio.
  EXPECT_EQ(session_->current_clip_duration(), Time::make(1, 1));
  const auto end = end_clip();
  ASSERT_TRUE(end.clip);

  const auto facts = plat::testing::probe_movie(end.clip->url()->path());
  ASSERT_TRUE(facts && facts->video() && facts->audio());
  EXPECT_NEAR(facts->video()->end_seconds, 1.0, 0.001);
  // Audio ends with the video, give or take the one block of 1024 samples that holds the end.
  EXPECT_LE(facts->audio()->end_seconds, 1.0 + 1024.0 / 44'100 + 0.001);
  EXPECT_GE(facts->audio()->end_seconds, 1.0 - 1024.0 / 44'100);
  EXPECT_NEAR(end.clip->asset()->duration().seconds(), 1.0, 0.03);
}

TEST_F(SessionClipTest, AClipWhoseFolderGoesAwaySaysWhyInItsError) {
  set_up_inputs();
  begin_clip();
  record(3);
  // The folder is removed while the clip is still open, so it is the finish that fails, not the
  // beginning.
  std::filesystem::remove_all(documents("").path());
  const auto end = end_clip();
  EXPECT_FALSE(end.clip);
  ASSERT_TRUE(end.error);
  EXPECT_EQ(end.error->code, plat::base::code::codec_failure);
  // FFmpeg's own account, not only the file's name: the index cannot be moved to the front of
  // a file that is gone.
  const std::string& text = end.error->description;
  EXPECT_NE(text.find("Unable to re-open"), std::string::npos) << text;
  EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
}

TEST_F(SessionClipTest, ALinkAtTheClipsNameIsReplacedNotWrittenThrough) {
  // The scratch directory is outside documents, so anything written through a link would land
  // there.
  plat::fs::sim::ScratchDirectory outside;
  const std::string kept = outside.path() + "/kept.txt";
  const std::string missing = outside.path() + "/missing.mp4";
  std::ofstream(kept) << "not a movie";
  set_up_inputs();
  // Two cases: a link to an existing file and a dangling link to a file that does not exist.
  for (const std::string& target : {kept, missing}) {
    std::filesystem::create_symlink(target, documents("video_raw.mp4").path());
    begin_clip();
    record(3);
    const auto end = end_clip();
    ASSERT_TRUE(end.clip) << target;
    // After the clip is written, the name is a regular file rather than the link.
    EXPECT_FALSE(std::filesystem::is_symlink(documents("video_raw.mp4").path())) << target;
    const auto facts = plat::testing::probe_movie(documents("video_raw.mp4").path());
    ASSERT_TRUE(facts && facts->video()) << target;
    EXPECT_EQ(facts->video()->packets, 3) << target;
    // Removing the clip lets the next pass create a fresh link at the same name.
    std::filesystem::remove(documents("video_raw.mp4").path());
  }
  std::ifstream in(kept);
  // The link's target keeps its text, so the movie was not written through the link.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a movie");
  // The dangling link's target was not created either.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(SessionClipTest, TheFileCarriesTheMetadataItems) {
  set_up_inputs();
  begin_clip();
  record(2);
  const auto end = end_clip();
  ASSERT_TRUE(end.clip);
  const auto stored = end.clip->asset()->metadata();
  // Every item the writer is given must appear in the asset's metadata under the same key space
  // and key; the creation date is checked only for being there, not for its value.
  for (const plat::av::MetadataItem& item : asset_writer_metadata()) {
    bool found = false;
    for (const plat::av::MetadataItem& in_file : stored) {
      if (in_file.key_space != item.key_space || in_file.key != item.key) continue;
      found = true;
      if (item.key != plat::av::common_key::creation_date) {
        EXPECT_EQ(in_file.value, item.value) << item.key;
      }
    }
    EXPECT_TRUE(found) << item.key;
  }
  // The container's own metadata, as libavformat reads it.
  const auto facts = plat::testing::probe_movie(end.clip->url()->path());
  ASSERT_TRUE(facts);
  for (const plat::av::MetadataItem& item : asset_writer_metadata()) {
    // libavformat exposes these items with a "common." prefix on the key.
    const auto stored = facts->metadata.find("common." + item.key);
    ASSERT_NE(stored, facts->metadata.end()) << item.key;
    // Only items with a string value are compared as text; the others are checked only for being
    // present.
    if (const std::string* text = item.value.string_if()) {
      EXPECT_EQ(stored->second, *text) << item.key;
    }
  }
}

TEST_F(SessionClipTest, ATimescaleOfTwoSpreadsFramesAndMovesTheAudio) {
  // A timescale of 2 is set before the inputs are set up, so it applies from the first frame.
  video_configuration_->set_timescale(2.0);
  set_up_inputs();
  begin_clip();
  record(6);
  // Six frames end at 11/30 s: frame 5 is written at (2·5 − 1)/30 = 9/30 s and shown for 2/30 s.
  EXPECT_EQ(session_->current_clip_duration(), Time::make(11, 30));
  const auto end = end_clip();
  ASSERT_TRUE(end.clip);
  const auto asset = end.clip->asset();
  EXPECT_NEAR(asset->duration().seconds(), 11.0 / 30, 0.001);

  // Frame k (k >= 1) is written (2k - 1)/30 s after the start and shown for 2/30 s.
  const auto generator = plat::av::ImageGenerator::make(asset);
  // Frame 0 is checked only at 1/60 s.
  EXPECT_EQ(shown_at(*generator, Time::make(1, 60)), 0);
  for (int k = 1; k < 6; ++k) {
    // Both halves of frame k's 2/30 s span are sampled at their midpoints; for k = 2 these are
    // 3/30 + 1/60 = 7/60 s and 4/30 + 1/60 = 9/60 s.
    EXPECT_EQ(shown_at(*generator, Time::make(2 * k - 1, 30) + Time::make(1, 60)), k) << k;
    EXPECT_EQ(shown_at(*generator, Time::make(2 * k, 30) + Time::make(1, 60)), k) << k;
  }
  // The tone after frame k moved with the offset: the last one ends with the video, not at
  // 6/30 s.
  const auto audio = asset->tracks(MediaType::audio);
  ASSERT_EQ(audio.size(), 1u);
  // Six tones of 1/30 s would end at 6/30 s without the offset; with it the audio ends with the
  // video at 11/30 s.
  EXPECT_NEAR(audio.front().time_range().end().seconds(), 11.0 / 30, 0.03);

  const auto facts = plat::testing::probe_movie(end.clip->url()->path());
  ASSERT_TRUE(facts && facts->video() && facts->audio());
  EXPECT_EQ(facts->video()->packets, 6);
  EXPECT_NEAR(facts->video()->end_seconds, 11.0 / 30, 0.001);
  EXPECT_NEAR(facts->audio()->end_seconds, 11.0 / 30, 0.03);
}

}  // namespace
}  // namespace molk_zuzo

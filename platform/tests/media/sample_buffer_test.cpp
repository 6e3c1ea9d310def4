/*
 * Checks sample buffers made by the media::sim builders: video and audio timing, format
 * descriptions, copies with new timing, attachments, and injected failures. The builders take
 * designated-initialiser options with defaults, and flags can leave out the image or the format
 * description. The fixture resets sim after each test so failure counters do not carry over.
 */
#include <plat/media/sample_buffer.h>

#include <gtest/gtest.h>

#include <plat/gfx/pixel_buffer.h>
#include <plat/media/sim.h>

namespace plat::media {
namespace {

class SampleBufferTest : public ::testing::Test {
 protected:
  void TearDown() override { sim::reset(); }
};

TEST_F(SampleBufferTest, VideoAndAudioTiming) {
  const auto video = sim::make_video_buffer(
      {.width = 32, .height = 16, .presentation = Time::make(10, 1), .duration = Time::make(1, 30)});
  EXPECT_EQ(video->media_type(), MediaType::video);
  ASSERT_NE(video->image_buffer(), nullptr);
  EXPECT_EQ(video->format_description()->video_dimensions(), (Dimensions{32, 16}));
  EXPECT_EQ(video->presentation_time(), Time::make(10, 1));
  EXPECT_EQ(video->total_duration(), Time::make(1, 30));
  EXPECT_FALSE(video->decode_time().is_valid());

  const auto audio = sim::make_audio_buffer(
      {.sample_rate = 48'000, .channels = 2, .frames = 960, .presentation = Time::make(3, 2)});
  EXPECT_EQ(audio->media_type(), MediaType::audio);
  EXPECT_EQ(audio->image_buffer(), nullptr);
  EXPECT_EQ(audio->sample_count(), 960);
  EXPECT_EQ(audio->total_duration(), Time::make(1, 50));
  const auto entries = audio->timing_entries();
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  // Audio has one timing entry whose duration is one sample, 1/48000 s, rather than the whole
  // buffer.
  EXPECT_EQ(entries->front().duration, Time::make(1, 48'000));
  const auto asbd = audio->format_description()->audio_description();
  ASSERT_TRUE(asbd);
  EXPECT_EQ(asbd->sample_rate, 48'000);
  EXPECT_EQ(asbd->channels_per_frame, 2u);
  EXPECT_EQ(channel_layout_channels(*audio->format_description()->channel_layout()), 2);
}

TEST_F(SampleBufferTest, CopyWithTimingSharesSamples) {
  const auto audio = sim::make_audio_buffer({.frames = 3, .presentation = Time::make(10, 1)});
  const Time d = Time::make(1, 100);
  struct Case {
    const char* what;
    std::vector<TimingInfo> entries;
    bool gives_copy;
  };
  // A copy is expected for no entries, one entry, or one entry per sample. Two entries for three
  // samples fits none of these, so it gives nullptr.
  const Case cases[] = {
      {"no entries", {}, true},
      {"one entry", {{d, Time::make(8, 1), Time::make(79, 10)}}, true},
      {"one per sample", std::vector<TimingInfo>(3, {d, Time::make(8, 1), Time::invalid()}), true},
      {"two for three samples", std::vector<TimingInfo>(2, {d, Time::zero(), Time::zero()}), false},
  };
  for (const Case& c : cases) {
    const auto copy = audio->copy_with_timing(c.entries);
    ASSERT_EQ(copy != nullptr, c.gives_copy) << c.what;
    if (!copy) continue;
    EXPECT_EQ(copy->audio_block(), audio->audio_block()) << c.what;
    EXPECT_EQ(copy->format_description(), audio->format_description()) << c.what;
    // The copy reports the same audio block and format description as the source, with only its
    // timing entries replaced.
    EXPECT_EQ(*copy->timing_entries(), c.entries) << c.what;
  }
  EXPECT_EQ(audio->presentation_time(), Time::make(10, 1)) << "the source is unchanged";
}

TEST_F(SampleBufferTest, InjectedTimingFailures) {
  const auto video = sim::make_video_buffer();
  // Exactly one timing read fails, and the next succeeds. fail_next_timing_copies below works the
  // same way for copy_with_timing.
  sim::fail_next_timing_reads(1);
  EXPECT_FALSE(video->timing_entries());
  EXPECT_TRUE(video->timing_entries());
  sim::fail_next_timing_copies(1);
  EXPECT_EQ(video->copy_with_timing(*video->timing_entries()), nullptr);
  EXPECT_NE(video->copy_with_timing(*video->timing_entries()), nullptr);
}

TEST_F(SampleBufferTest, AttachmentsMakeNewBuffers) {
  const auto frame = sim::make_video_buffer();
  EXPECT_FALSE(frame->attachments(AttachmentMode::should_propagate));
  base::Dict tiff{{"Software", "CaptureEngine"}};
  // with_attachment returns a new buffer that shares the image buffer, and the original buffer
  // gets no attachment.
  const auto tagged = frame->with_attachment("TIFF", tiff, AttachmentMode::should_propagate);
  EXPECT_EQ(tagged->image_buffer(), frame->image_buffer());
  EXPECT_FALSE(frame->attachment("TIFF"));
  ASSERT_TRUE(tagged->attachment("TIFF"));
  EXPECT_EQ(tagged->attachment("TIFF")->as_dict(), tiff);
  EXPECT_EQ(tagged->attachments(AttachmentMode::should_propagate)->size(), 1u);
  // The one attachment was added in should_propagate mode, so asking for should_not_propagate
  // attachments finds none.
  EXPECT_FALSE(tagged->attachments(AttachmentMode::should_not_propagate));
}

TEST_F(SampleBufferTest, BuildersCoverMissingParts) {
  EXPECT_EQ(sim::make_video_buffer({.with_image = false})->image_buffer(), nullptr);
  EXPECT_EQ(sim::make_video_buffer({.with_format_description = false})->format_description(),
            nullptr);
  EXPECT_EQ(sim::make_audio_buffer({.with_format_description = false})->format_description(),
            nullptr);
  // A 1000 Hz float32 tone is expected to peak near 0.5. The loop takes the largest sample over
  // sample_count values.
  const auto tone = sim::make_audio_buffer({.format = SampleFormat::float32, .tone_hz = 1000});
  ASSERT_NE(tone->audio_block()->float_samples(), nullptr);
  float peak = 0;
  for (int64_t i = 0; i < tone->sample_count(); ++i) {
    peak = std::max(peak, tone->audio_block()->float_samples()[i]);
  }
  EXPECT_NEAR(peak, 0.5f, 0.01f);
}

}  // namespace
}  // namespace plat::media

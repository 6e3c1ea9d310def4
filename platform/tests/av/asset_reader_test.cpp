/*
 * Tests the asset reader. A fixture writes a 30-frame 320×240 clip, which is read through a video
 * composition output and an audio mix output. The tests check frame times and drawn counters, the
 * audio format, length and level, time ranges, the pixel format asked for, mix volumes, decoding
 * of a WAV file, and the failure, cancellation and creation paths. Simulated failures come from
 * the sim controls and are reset after each case.
 */
#include <plat/av/asset_reader.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include <opencv2/imgproc.hpp>

#include <plat/av/audio_mix_output.h>
#include <plat/av/error.h>
#include <plat/av/video_composition_output.h>

#include "writer_fixture.h"

namespace plat::av::testing {
namespace {

using media::Time;

// Reads every sample an output gives.
std::vector<media::SampleBufferRef> read_all(ReaderOutput& output) {
  std::vector<media::SampleBufferRef> samples;
  while (auto sample = output.copy_next_sample_buffer()) samples.push_back(std::move(sample));
  return samples;
}

// The counter drawn into a video sample, read from its luma.
int counter_of(const media::SampleBuffer& sample) {
  const auto buffer = sample.image_buffer();
  // A lock failure is recorded as a test failure, but the read still goes ahead.
  EXPECT_TRUE(buffer->lock(gfx::LockFlags::read_only));
  cv::Mat luma;
  // The conversion assumes BGRA pixels, the format the default output gives, and produces the grey
  // image read_counter reads.
  cv::cvtColor(buffer->plane_mat(), luma, cv::COLOR_BGRA2GRAY);
  buffer->unlock(gfx::LockFlags::read_only);
  return read_counter(luma);
}

double rms(const std::vector<media::SampleBufferRef>& samples) {
  double sum = 0;
  int64_t count = 0;
  for (const auto& sample : samples) {
    const auto& block = *sample->audio_block();
    // Each block adds frame_count × channels values; for example, 1024 mono frames add 1024
    // values.
    for (int64_t i = 0; i < block.frame_count() * block.channels(); ++i) {
      sum += block.float_samples()[i] * block.float_samples()[i];
      ++count;
    }
  }
  // No samples give 0 rather than a division by zero.
  return count ? std::sqrt(sum / static_cast<double>(count)) : 0;
}

int64_t frame_total(const std::vector<media::SampleBufferRef>& samples) {
  int64_t total = 0;
  for (const auto& sample : samples) total += sample->audio_block()->frame_count();
  return total;
}

// A composition drawing the first video track as it is, 30 frames a second.
VideoComposition plain_composition(const Asset& asset) {
  const Track track = asset.tracks(media::MediaType::video).front();
  VideoComposition composition;
  composition.render_size = track.natural_size();
  // A frame duration of 1/30 s matches the clip's 30 frames a second, so each output frame comes
  // from one source frame.
  composition.frame_duration = Time::make(1, 30);
  composition.instructions = {
      {{Time::zero(), asset.duration()}, {LayerInstruction::for_track(track)}}};
  return composition;
}

class AssetReaderTest : public MovieTest {
 protected:
  void SetUp() override {
    // The tests below rely on this clip: 30 frames at 30 frames a second, and about one second of
    // audio at 44.1 kHz.
    ASSERT_EQ(write_clip(path("clip.mp4"), {.width = 320, .height = 240, .frames = 30}).status,
              WriterStatus::completed);
    asset_ = Asset::open(fs::Url::file(path("clip.mp4")));
  }

  // A reader with a plain video output and an audio output over the clip.
  void make_reader(std::optional<base::Dict> video_settings = std::nullopt) {
    auto reader = AssetReader::make(asset_);
    ASSERT_TRUE(reader.ok());
    reader_ = *reader;
    auto video = VideoCompositionOutput::make(asset_->tracks(media::MediaType::video),
                                              std::move(video_settings));
    ASSERT_TRUE(video.ok());
    video_ = *video;
    video_->set_video_composition(plain_composition(*asset_));
    auto audio = AudioMixOutput::make(asset_->tracks(media::MediaType::audio), std::nullopt);
    ASSERT_TRUE(audio.ok());
    audio_ = *audio;
    // can_add is checked for the video output only; the audio output is added without a check.
    ASSERT_TRUE(reader_->can_add(*video_));
    reader_->add(video_);
    reader_->add(audio_);
  }

  std::shared_ptr<const Asset> asset_;
  std::shared_ptr<AssetReader> reader_;
  std::shared_ptr<VideoCompositionOutput> video_;
  std::shared_ptr<AudioMixOutput> audio_;
};

TEST_F(AssetReaderTest, ReadsEveryFrameAndTheAudioOfTheWholeClip) {
  make_reader();
  ASSERT_TRUE(reader_->start_reading());
  EXPECT_EQ(reader_->status(), ReaderStatus::reading);
  const auto frames = read_all(*video_);
  ASSERT_EQ(frames.size(), 30u);
  for (size_t i = 0; i < frames.size(); ++i) {
    // Frame i is at i/30 s and shows counter i, which shows that no frame is dropped or repeated.
    EXPECT_EQ(frames[i]->presentation_time(), Time::make(static_cast<int64_t>(i), 30));
    EXPECT_EQ(counter_of(*frames[i]), static_cast<int>(i));
    EXPECT_EQ(frames[i]->image_buffer()->format(), gfx::PixelFormat::bgra32);
    EXPECT_EQ(frames[i]->image_buffer()->width(), 320);
  }
  const auto audio = read_all(*audio_);
  ASSERT_FALSE(audio.empty());
  const auto format = audio.front()->format_description()->audio_description();
  EXPECT_EQ(format->sample_rate, 44'100);
  EXPECT_EQ(format->channels_per_frame, 1u);
  EXPECT_TRUE(format->is_float());
  EXPECT_NEAR(audio.front()->presentation_time().seconds(), 0, 1e-6);
  // About one second of audio is expected, with a tolerance of one 1024-frame block either way.
  EXPECT_NEAR(static_cast<double>(frame_total(audio)), 44'100, 1'024);
  // An RMS above 0.1 shows the audio track is not silent.
  EXPECT_GT(rms(audio), 0.1);
  EXPECT_EQ(reader_->status(), ReaderStatus::completed);
}

TEST_F(AssetReaderTest, ARangeGivesItsFramesAndAudioAtTheAssetsTimes) {
  make_reader();
  // The range starts at 1/2 s and lasts 1/3 s: frames 15 to 24 at 30 fps, a first audio time of
  // 22050/44100 and 44100/3 = 14700 audio frames.
  reader_->set_time_range({Time::make(1, 2), Time::make(1, 3)});
  ASSERT_TRUE(reader_->start_reading());
  const auto frames = read_all(*video_);
  ASSERT_EQ(frames.size(), 10u);
  // Presentation times stay on the asset's timeline rather than restarting at zero.
  EXPECT_EQ(frames.front()->presentation_time(), Time::make(15, 30));
  EXPECT_EQ(counter_of(*frames.front()), 15);
  EXPECT_EQ(counter_of(*frames.back()), 24);
  const auto audio = read_all(*audio_);
  ASSERT_FALSE(audio.empty());
  EXPECT_EQ(audio.front()->presentation_time(), Time::make(22'050, 44'100));
  EXPECT_EQ(frame_total(audio), 14'700);
}

TEST_F(AssetReaderTest, DrawsThroughTheCompositionInThePixelFormatAskedFor) {
  // The output is asked for rgba32 instead of the default bgra32.
  make_reader(base::Dict{{gfx::key::pixel_format, static_cast<int64_t>(gfx::PixelFormat::rgba32)}});
  VideoComposition turned = plain_composition(*asset_);
  turned.render_size = {240, 320};
  // A quarter turn with a 240 shift is applied from time zero; only the output's size and format
  // are checked, not its pixels.
  turned.instructions.front().layer_instructions.front().set_transform(
      geo::Transform::translation(240, 0).rotated(std::numbers::pi / 2), Time::zero());
  video_->set_video_composition(turned);
  ASSERT_TRUE(reader_->start_reading());
  const auto frame = video_->copy_next_sample_buffer();
  ASSERT_NE(frame, nullptr);
  const auto buffer = frame->image_buffer();
  EXPECT_EQ(buffer->format(), gfx::PixelFormat::rgba32);
  EXPECT_EQ(buffer->width(), 240);
  EXPECT_EQ(buffer->height(), 320);
  EXPECT_EQ(frame->format_description()->video_dimensions(), (media::Dimensions{240, 320}));
}

TEST_F(AssetReaderTest, TheMixVolumeScalesTheAudio) {
  make_reader();
  const int track = asset_->tracks(media::MediaType::audio).front().track_id();
  // The one audio track is set to volume 0.25; the second reader below reads at full volume, so
  // the ratio of the two RMS values should be 0.25.
  audio_->set_audio_mix(AudioMix{{{track, 0.25f}}});
  ASSERT_TRUE(reader_->start_reading());
  const double quiet = rms(read_all(*audio_));

  // make_reader replaces the reader and both outputs, so this pass has no mix set.
  make_reader();
  ASSERT_TRUE(reader_->start_reading());
  EXPECT_NEAR(quiet / rms(read_all(*audio_)), 0.25, 0.01);
}

TEST(AudioMixTest, VolumesAreClampedAndDefaultToOne) {
  // A volume above 1 clamps to 1 and one below 0 to 0, NaN falls back to 1, and a track id not
  // listed gets 1.
  const AudioMix mix{{{1, 2.0f}, {2, -1.0f}, {3, NAN}, {4, 0.5f}}};
  EXPECT_EQ(mix.volume_of(1), 1.0f);
  EXPECT_EQ(mix.volume_of(2), 0.0f);
  EXPECT_EQ(mix.volume_of(3), 1.0f);
  EXPECT_EQ(mix.volume_of(4), 0.5f);
  EXPECT_EQ(mix.volume_of(5), 1.0f);
}

// A mono 16-bit PCM WAV file of a 440 Hz tone.
void write_wav(const std::string& file, int rate, int frames) {
  std::ofstream out(file, std::ios::binary);
  const auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  // The RIFF size is the 36 bytes of WAVE, fmt and data headers plus 2 bytes per mono 16-bit
  // frame.
  u32(36 + frames * 2);
  out.write("WAVEfmt ", 8);
  // The fmt chunk holds size 16, PCM format 1, one channel, the sample rate, a byte rate of rate ×
  // 2, a block align of 2 and 16 bits per sample.
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(frames * 2);
  for (int i = 0; i < frames; ++i) {
    // The amplitude is 16000 of 32768, so the decoded float tone should have an RMS of
    // 16000/32768/√2, about 0.345.
    u16(static_cast<uint16_t>(
        static_cast<int16_t>(16'000 * std::sin(2 * std::numbers::pi * 440 * i / rate))));
  }
}

TEST_F(MovieTest, TheAudioOutputDecodesOtherCodecsThanAac) {
  // 8000 frames at 8 kHz make one second, and exactly 8000 frames must come back.
  write_wav(path("tone.wav"), 8'000, 8'000);
  const auto asset = Asset::open(fs::Url::file(path("tone.wav")));
  auto reader = AssetReader::make(asset);
  ASSERT_TRUE(reader.ok());
  auto audio = AudioMixOutput::make(asset->tracks(media::MediaType::audio), std::nullopt);
  ASSERT_TRUE(audio.ok());
  (*reader)->add(*audio);
  ASSERT_TRUE((*reader)->start_reading());
  const auto samples = read_all(**audio);
  ASSERT_FALSE(samples.empty());
  EXPECT_EQ(samples.front()->format_description()->audio_description()->sample_rate, 8'000);
  EXPECT_EQ(frame_total(samples), 8'000);
  EXPECT_NEAR(rms(samples), 16'000.0 / 32'768 / std::sqrt(2.0), 0.01);
}

TEST_F(AssetReaderTest, FailuresAndCancellationStopTheOutputs) {
  struct Case {
    const char* name;
    std::function<void(AssetReader&, VideoCompositionOutput&)> arrange;
    bool starts;
    ReaderStatus status;
    std::optional<int> error_code;
  };
  const std::vector<Case> cases = {
      {"start refused", [](auto&, auto&) { sim::fail_start_reading(1); }, false,
       ReaderStatus::failed, static_cast<int>(ErrorCode::cannot_open)},
      {"no composition", [](auto&, auto& video) { video.set_video_composition(std::nullopt); },
       false, ReaderStatus::failed, static_cast<int>(ErrorCode::invalid_argument)},
      {"empty render size",
       [](auto&, auto& video) { video.set_video_composition(VideoComposition{}); }, false,
       ReaderStatus::failed, static_cast<int>(ErrorCode::invalid_argument)},
      {"range before zero",
       [](auto& reader, auto&) {
         reader.set_time_range({Time::make(-1, 1), Time::make(1, 1)});
       },
       false, ReaderStatus::failed, static_cast<int>(ErrorCode::invalid_argument)},
      {"decoding fails halfway",
       [](auto&, auto&) {
         sim::fail_reading_at(0.5, make_error(ErrorCode::decode_failed, "broken"));
       },
       true, ReaderStatus::failed, static_cast<int>(ErrorCode::decode_failed)},
      {"decoding fails without an error",
       [](auto&, auto&) { sim::fail_reading_at(0.5, std::nullopt); }, true, ReaderStatus::failed,
       std::nullopt},
      {"cancelled", [](auto& reader, auto&) { reader.cancel_reading(); }, false,
       ReaderStatus::cancelled, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_reader();
    // Each case gets a fresh reader and outputs, so one case's fault cannot carry over except
    // through the sim state reset at the end.
    c.arrange(*reader_, *video_);
    EXPECT_EQ(reader_->start_reading(), c.starts);
    const auto frames = read_all(*video_);
    // Every case must stop short of the full 30 frames, and a read after the end must give null.
    EXPECT_LT(frames.size(), 30u);
    EXPECT_EQ(video_->copy_next_sample_buffer(), nullptr);
    EXPECT_EQ(reader_->status(), c.status);
    EXPECT_EQ(reader_->error().has_value(), c.error_code.has_value());
    // The code is compared only when an error is both expected and present; a mismatch in presence
    // is already reported on the line above.
    if (c.error_code && reader_->error()) {
      EXPECT_EQ(reader_->error()->code, *c.error_code);
    }
    sim::reset();
  }
}

TEST_F(AssetReaderTest, CreationFailsForUnreadableAssetsAndOnRequest) {
  sim::fail_reader_creation(1);
  EXPECT_FALSE(AssetReader::make(asset_).ok());
  // Only the next creation fails; the one after it succeeds.
  EXPECT_TRUE(AssetReader::make(asset_).ok());
  EXPECT_FALSE(AssetReader::make(Asset::open(fs::Url::file(path("missing.mp4")))).ok());
  EXPECT_FALSE(AssetReader::make(nullptr).ok());
}

TEST_F(AssetReaderTest, OutputsNeedTracksOfTheirKindAndKnownFormats) {
  EXPECT_FALSE(
      VideoCompositionOutput::make(asset_->tracks(media::MediaType::audio), std::nullopt).ok());
  // A YCbCr pixel format is refused for a composition output.
  EXPECT_FALSE(VideoCompositionOutput::make(
                   asset_->tracks(media::MediaType::video),
                   base::Dict{{gfx::key::pixel_format,
                               static_cast<int64_t>(gfx::PixelFormat::ycbcr420_bi_full)}})
                   .ok());
  EXPECT_FALSE(AudioMixOutput::make(asset_->tracks(media::MediaType::video), std::nullopt).ok());
  // An empty settings dict is refused, unlike nullopt.
  EXPECT_FALSE(AudioMixOutput::make(asset_->tracks(media::MediaType::audio), base::Dict{}).ok());

  make_reader();
  auto reader = AssetReader::make(asset_);
  // A second reader cannot take an output already added to the first.
  EXPECT_FALSE((*reader)->can_add(*video_));
  ASSERT_TRUE(reader_->start_reading());
  // start_reading succeeds once; a second call returns false.
  EXPECT_FALSE(reader_->start_reading());
}

}  // namespace
}  // namespace plat::av::testing

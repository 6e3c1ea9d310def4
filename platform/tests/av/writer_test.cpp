/*
 * Writes movies through AssetWriter and checks them with probe_movie and the decoders. The tests
 * cover full clips round-tripping through the decoder, audio placed by its retimed presentation
 * time, and a pixel buffer adaptor whose pool matches the source format. They also cover video and
 * audio appended from separate threads, and encoder threads ending once a kept writer has stopped.
 * Each test writes into MovieTest's scratch directory, and TearDown resets the simulators
 * afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <numbers>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include <plat/av/error.h>
#include <plat/av/metadata_item.h>
#include <plat/clock/date.h>
#include <plat/fs/files.h>
#include <plat/gfx/pixel_buffer.h>
#include <plat/testing/wait.h>

#include "writer_fixture.h"

namespace plat::av::testing {
namespace {

// Linear terms are compared to 1e-4 and translations, which are in pixels, to 1e-3.
bool near(const geo::Transform& a, const geo::Transform& b) {
  return std::abs(a.a - b.a) < 1e-4 && std::abs(a.b - b.b) < 1e-4 && std::abs(a.c - b.c) < 1e-4 &&
         std::abs(a.d - b.d) < 1e-4 && std::abs(a.tx - b.tx) < 1e-3 &&
         std::abs(a.ty - b.ty) < 1e-3;
}

// The ids of this process's threads.
std::set<int> thread_ids() {
  std::set<int> ids;
  // This reads a Linux procfs directory in which each entry name is the numeric id of one thread
  // of this process.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    ids.insert(std::stoi(entry.path().filename().string()));
  }
  return ids;
}

// Computes the RMS over the half-open range [from, to). The caller must keep `to` within the
// samples and above `from`; an empty range divides zero by zero and yields NaN.
double rms(const std::vector<float>& samples, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += samples[i] * samples[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

TEST_F(MovieTest, ClipsRoundTripThroughTheDecoder) {
  struct Case {
    const char* name;
    ClipSpec spec;
  };
  const std::vector<MetadataItem> items = {
      {KeySpace::common, std::string(common_key::model), "Linux"},
      {KeySpace::common, std::string(common_key::software), "CaptureEngine"},
      {KeySpace::common, std::string(common_key::creation_date), base::Date(1.7e9)},
  };
  // The first case exercises every optional feature at once. The second is the plain mov path with
  // no audio, no transform and no metadata.
  const Case cases[] = {
      {"mp4, quarter turn, tone, fast start, metadata",
       {.frames = 45,
        .transform = geo::Transform::translation(240, 0).rotated(std::numbers::pi / 2),
        .fast_start = true,
        .metadata = items}},
      {"mov, identity, video only", {.frames = 20, .audio = false, .type = FileType::mov}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes its own file name, and the exists check below makes sure nothing from an
    // earlier run is read back.
    const std::string file = path(c.spec.type == FileType::mp4 ? "clip.mp4" : "clip.mov");
    ASSERT_FALSE(fs::exists(file));
    const Finished done = write_clip(file, c.spec);
    ASSERT_EQ(done.status, WriterStatus::completed) << base::describe(done.error);
    // The completion callback must run on a thread other than the test's.
    EXPECT_NE(done.completion_thread, std::this_thread::get_id());

    const auto facts = probe_movie(file);
    ASSERT_TRUE(facts);
    const StreamFacts* video = facts->video();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codec, "h264");
    EXPECT_EQ(video->width, c.spec.width);
    EXPECT_EQ(video->height, c.spec.height);
    EXPECT_EQ(video->packets, c.spec.frames);
    // The session starts at 10 s of source time, but the file's first packet sits at 0. The end is
    // frames/fps, for example 45/30 = 1.5 s.
    EXPECT_NEAR(video->first_seconds, 0, 1e-6);
    EXPECT_NEAR(video->end_seconds, c.spec.frames / c.spec.fps, 1e-3);
    // An identity transform must leave no display matrix in the file, while any other transform
    // must be stored close to what was set.
    if (c.spec.transform.is_identity()) {
      EXPECT_FALSE(video->display_matrix);
    } else {
      ASSERT_TRUE(video->display_matrix);
      EXPECT_TRUE(near(*video->display_matrix, c.spec.transform));
    }
    const auto frames = decode_video_luma(file);
    ASSERT_EQ(static_cast<int>(frames.size()), c.spec.frames);
    // read_counter returns each decoded frame's index, so this catches reordered, dropped or
    // duplicated frames.
    for (int i = 0; i < c.spec.frames; ++i) EXPECT_EQ(read_counter(frames[i]), i);

    const StreamFacts* audio = facts->audio();
    ASSERT_EQ(audio != nullptr, c.spec.audio);
    if (audio) {
      EXPECT_EQ(audio->codec, "aac");
      EXPECT_EQ(audio->sample_rate, 44'100);
      EXPECT_EQ(audio->channels, 1);
      EXPECT_NEAR(audio->first_seconds, 0, 0.001);
      EXPECT_NEAR(audio->end_seconds, c.spec.frames / c.spec.fps, 0.001);
      const auto samples = decode_audio(file);
      // This requires more than one second of samples so that the RMS window below fits. The
      // 45-frame case yields about 66,150 samples.
      ASSERT_GT(samples.size(), 44'100u);
      // A sine of amplitude 0.5 has an RMS of 0.354.
      EXPECT_NEAR(rms(samples, 4'410, 44'100), 0.5 / std::sqrt(2.0), 0.03);
    }
    const auto moov = std::find(facts->boxes.begin(), facts->boxes.end(), "moov");
    const auto mdat = std::find(facts->boxes.begin(), facts->boxes.end(), "mdat");
    ASSERT_NE(moov, facts->boxes.end());
    ASSERT_NE(mdat, facts->boxes.end());
    // Fast start must place the moov box before mdat, and it must not do so otherwise.
    EXPECT_EQ(moov < mdat, c.spec.fast_start);
    for (const MetadataItem& item : c.spec.metadata) {
      // Items are looked up under a "common." prefix and compared with stored_text of the value
      // that was written, which also covers the date item.
      const auto stored = facts->metadata.find("common." + item.key);
      ASSERT_NE(stored, facts->metadata.end()) << item.key;
      EXPECT_EQ(stored->second, *stored_text(item.value));
    }
  }
}

TEST_F(MovieTest, AudioLandsAtItsRetimedPresentationTime) {
  struct Case {
    const char* name;
    double audio_start;  // seconds after the session start, after retiming
    double tone_from;    // where the tone is heard in the file
  };
  const Case cases[] = {
      {"half a second after the video: silence before it", 0.5, 0.5},
      {"a quarter second before the session: the early part is dropped", -0.25, 0.0},
  };
  // Each audio buffer is created 2 s later than its intended time and then shifted back. The file
  // should show only the retimed times.
  const double offset = 2.0;  // buffers are captured this much later than they are written
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = path(c.audio_start > 0 ? "late.mp4" : "early.mp4");
    auto writer = AssetWriter::make(fs::Url::file(file), FileType::mp4).value();
    auto video = WriterInput::make(media::MediaType::video, h264_settings(64, 48));
    auto audio = WriterInput::make(media::MediaType::audio, aac_settings(44'100, 1));
    writer->add(video);
    writer->add(audio);
    ASSERT_TRUE(writer->start_writing());
    const media::Time start = media::Time::make(10, 1);
    writer->start_session(start);
    const media::Time frame = media::Time::make(1, 30);
    for (int i = 0; i < 30; ++i) {
      ASSERT_TRUE(append_when_ready(
          *video, media::sim::make_video_buffer(counter_buffer(64, 48, i), start + frame * i, frame)));
    }
    // The shift is 88,200/44,100, exactly 2 s on the audio timescale, so subtracting it leaves no
    // rounding.
    const media::Time shift = media::Time::make(static_cast<int64_t>(offset * 44'100), 44'100);
    // In the late case the first buffer is captured at 10 + 0.5 + 2 = 12.5 s and retimed to 10.5
    // s. In the early case it is retimed to 9.75 s, before the session start.
    const media::Time first =
        start + media::Time::from_seconds(c.audio_start, 44'100) + shift;
    // Writes 21 chunks of 1,050 samples, which is exactly 22,050 samples or half a second.
    for (int64_t done = 0; done < 44'100 / 2; done += 1'050) {
      const auto captured = media::sim::make_audio_buffer(
          {.frames = 1'050, .presentation = first + media::Time::make(done, 44'100), .tone_hz = 440});
      auto entries = *captured->timing_entries();
      // Only the presentation times in the timing entries change. copy_with_timing then builds the
      // buffer that is actually appended.
      for (auto& e : entries) e.presentation = e.presentation - shift;
      const auto retimed = captured->copy_with_timing(entries);
      ASSERT_TRUE(append_when_ready(*audio, retimed));
    }
    writer->end_session(start + frame * 30);
    ASSERT_EQ(finish(*writer).status, WriterStatus::completed);
    const auto facts = probe_movie(file);
    ASSERT_TRUE(facts && facts->audio());
    EXPECT_NEAR(facts->audio()->first_seconds, 0, 0.001);
    // Audio starts at 0 in both cases. In the late case the file ends at 1.0 s, with silence
    // filled in first. In the early case it ends at 0.25 s, because the part before the session is
    // dropped.
    EXPECT_NEAR(facts->audio()->end_seconds, c.audio_start + 0.5, 0.001);
    const auto samples = decode_audio(file);
    // The tone starts at sample 22,050 in the late case and at 0 in the early case, where the
    // silence check is skipped.
    const size_t tone = static_cast<size_t>(c.tone_from * 44'100);
    if (tone > 0) {
      // A margin of 1,024 samples on each side of the tone's start and before the end keeps the
      // boundary out of both measurements.
      EXPECT_LT(rms(samples, 0, tone - 1'024), 0.01) << "silence before the tone";
    }
    EXPECT_NEAR(rms(samples, tone + 1'024, samples.size() - 1'024), 0.5 / std::sqrt(2.0), 0.03);
  }
}

TEST_F(MovieTest, AdaptorAppendsPoolBuffersInTheSourceFormat) {
  auto writer = AssetWriter::make(fs::Url::file(path("clip.mp4")), FileType::mp4).value();
  const auto hint = media::FormatDescription::make_video(static_cast<uint32_t>(gfx::PixelFormat::ycbcr420_bi_full), {160, 96});
  // The input gets no output settings, only a format hint, so the pool the adaptor offers must
  // follow the hinted source format and size.
  auto video = WriterInput::make(media::MediaType::video, std::nullopt, hint);
  ASSERT_NE(video, nullptr);
  const base::Dict attributes = {
      {gfx::key::pixel_format, static_cast<int64_t>(gfx::PixelFormat::ycbcr420_bi_full)},
      {gfx::key::width, 160.0f},
      {gfx::key::height, 96.0f}};
  auto adaptor = PixelBufferAdaptor::make(video, attributes);
  writer->add(video);
  // The adaptor's pool exists only once writing has started.
  EXPECT_EQ(adaptor->pixel_buffer_pool(), nullptr) << "no pool before writing";
  ASSERT_TRUE(writer->start_writing());
  const auto pool = adaptor->pixel_buffer_pool();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->format(), gfx::PixelFormat::ycbcr420_bi_full);
  EXPECT_EQ(pool->width(), 160);
  EXPECT_EQ(pool->height(), 96);
  writer->start_session(media::Time::zero());
  for (int i = 0; i < 10; ++i) {
    auto buffer = pool->create_buffer();
    ASSERT_TRUE(buffer->lock());
    cv::Mat grey;
    // Only luma carries the counter, so the frame is converted to grey into plane 0. Plane 1 is
    // filled with 128 in both chroma channels, which is neutral.
    cv::cvtColor(counter_frame(160, 96, i, 10), grey, cv::COLOR_BGRA2GRAY);
    grey.copyTo(buffer->plane_mat(0));
    buffer->plane_mat(1).setTo(cv::Scalar(128, 128));
    buffer->unlock();
    // adaptor->append is called directly, so the test waits for the input to become ready before
    // each frame.
    ASSERT_TRUE(plat::testing::wait_until([&] { return video->is_ready_for_more_media_data(); }));
    // Presentation times are i/30 s from a session that starts at zero.
    ASSERT_TRUE(adaptor->append(buffer, media::Time::make(i, 30)));
  }
  // No end_session is called here, and finish must still complete the file with all ten frames.
  ASSERT_EQ(finish(*writer).status, WriterStatus::completed);
  const auto frames = decode_video_luma(path("clip.mp4"));
  ASSERT_EQ(frames.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(read_counter(frames[i], 10), i);
}

TEST_F(MovieTest, VideoAndAudioAppendFromTheirOwnThreads) {
  auto writer = AssetWriter::make(fs::Url::file(path("clip.mp4")), FileType::mp4).value();
  auto video = WriterInput::make(media::MediaType::video, h264_settings(64, 48));
  auto audio = WriterInput::make(media::MediaType::audio, aac_settings(48'000, 2));
  writer->add(video);
  writer->add(audio);
  ASSERT_TRUE(writer->start_writing());
  writer->start_session(media::Time::zero());
  const media::Time frame = media::Time::make(1, 30);
  // Both threads capture the inputs by reference, so they must be joined before end_session and
  // before the locals go out of scope.
  std::thread video_thread([&] {
    for (int i = 0; i < 60; ++i) {
      EXPECT_TRUE(append_when_ready(
          *video, media::sim::make_video_buffer(counter_buffer(64, 48, i), frame * i, frame)));
    }
  });
  std::thread audio_thread([&] {
    // 100 chunks of 960 stereo float samples make 96,000 samples, which is 2 s at 48 kHz and
    // matches 60 video frames at 30 fps.
    for (int64_t done = 0; done < 96'000; done += 960) {
      EXPECT_TRUE(append_when_ready(
          *audio, media::sim::make_audio_buffer({.sample_rate = 48'000,
                                                 .channels = 2,
                                                 .frames = 960,
                                                 .format = media::SampleFormat::float32,
                                                 .presentation = media::Time::make(done, 48'000),
                                                 .tone_hz = 1'000})));
    }
  });
  video_thread.join();
  audio_thread.join();
  writer->end_session(frame * 60);
  ASSERT_EQ(finish(*writer).status, WriterStatus::completed);
  const auto facts = probe_movie(path("clip.mp4"));
  ASSERT_TRUE(facts && facts->video() && facts->audio());
  EXPECT_EQ(facts->video()->packets, 60);
  EXPECT_EQ(facts->audio()->channels, 2);
  EXPECT_NEAR(facts->audio()->end_seconds, 2.0, 0.001);
}

// A host may keep a writer after it stopped (a process may even end holding it): the encoders'
// threads are gone by then. The threads the encoder starts are those that appear during
// `start_writing`, which runs on this thread while no queue has work. A thread started first
// makes a sanitizer's runtime start its own helper thread before that.
TEST_F(MovieTest, AWriterKeptAfterItStoppedHoldsNoEncoderThreads) {
  std::thread([] {}).join();
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "finished");
    const auto writer =
        AssetWriter::make(fs::Url::file(path(cancel ? "cancelled.mp4" : "finished.mp4")),
                          FileType::mp4)
            .value();
    const auto video = WriterInput::make(media::MediaType::video, h264_settings(320, 240));
    writer->add(video);
    // The thread set is taken immediately before start_writing, so that the difference afterwards
    // holds only the threads the writer started.
    const std::set<int> before = thread_ids();
    ASSERT_TRUE(writer->start_writing());
    std::vector<int> encoder_threads;
    // set_difference needs sorted input, which std::set provides in ascending order.
    std::ranges::set_difference(thread_ids(), before, std::back_inserter(encoder_threads));
    ASSERT_FALSE(encoder_threads.empty());

    writer->start_session(media::Time::zero());
    const media::Time frame = media::Time::make(1, 30);
    for (int i = 0; i < 10; ++i) {
      ASSERT_TRUE(append_when_ready(
          *video, media::sim::make_video_buffer(counter_buffer(320, 240, i), frame * i, frame)));
    }
    if (cancel) {
      // The cancelled case never calls finish, and its encoder threads must still go away.
      writer->cancel_writing();
    } else {
      ASSERT_EQ(finish(*writer).status, WriterStatus::completed);
      EXPECT_EQ(decode_video_luma(path("finished.mp4")).size(), 10u);
    }
    // Polls until none of the recorded thread ids remains, while `writer` is still held in this
    // scope.
    EXPECT_TRUE(plat::testing::wait_until([&] {
      const std::set<int> now = thread_ids();
      return std::ranges::none_of(encoder_threads, [&](int id) { return now.contains(id); });
    })) << "encoder threads still running while the writer is held";
  }
}

}  // namespace
}  // namespace plat::av::testing

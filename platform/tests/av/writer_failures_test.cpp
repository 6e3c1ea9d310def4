/*
 * Covers AssetWriter and WriterInput behaviour when things go wrong: unusable destinations and
 * settings, appends outside the window a writer accepts, a full disk, injected start, stream and
 * finish failures, and cancelling. frame_at builds 64x48 counter frames at 30 a second, and start
 * returns a writer already writing with its session begun at zero, which most tests then feed by
 * hand. The last two tests check that completion arrives asynchronously on the writer's queue and
 * that a request block is driven on the given queue until the input is marked finished.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <plat/av/error.h>
#include <plat/fs/file_identity.h>
#include <plat/fs/files.h>
#include <plat/gfx/pixel_buffer.h>
#include <plat/testing/wait.h>

#include "writer_fixture.h"

namespace plat::av::testing {
namespace {

const media::Time frame = media::Time::make(1, 30);

// Frame i starts at i/30 s and lasts 1/30 s, e.g. frame_at(3) at 0.1 s, so different indexes never
// share a timestamp.
media::SampleBufferRef frame_at(int index) {
  return media::sim::make_video_buffer(counter_buffer(64, 48, index), frame * index, frame);
}

// A writer with one video input, writing and with its session started at zero.
struct Running {
  std::shared_ptr<AssetWriter> writer;
  std::shared_ptr<WriterInput> video;
};

// Uses EXPECT rather than ASSERT for start_writing because gtest's ASSERT macros only work in
// functions returning void.
Running start(const std::string& file) {
  Running r;
  r.writer = AssetWriter::make(fs::Url::file(file), FileType::mp4).value();
  r.video = WriterInput::make(media::MediaType::video, h264_settings(64, 48));
  r.writer->add(r.video);
  EXPECT_TRUE(r.writer->start_writing());
  r.writer->start_session(media::Time::zero());
  return r;
}

TEST_F(MovieTest, CreationFailsForUnusableDestinations) {
  ASSERT_TRUE(fs::create_file(path("taken.mp4")));
  // A symbolic link whose target does not exist, to check that creation does not follow it.
  ASSERT_EQ(::symlink(path("nothing.mp4").c_str(), path("dangling.mp4").c_str()), 0);
  struct Case {
    const char* name;
    std::string file;
    bool inject;
    ErrorCode code;
  };
  const Case cases[] = {
      {"missing directory", path("missing/clip.mp4"), false, ErrorCode::not_found},
      {"existing file", path("taken.mp4"), false, ErrorCode::file_exists},
      {"link to nothing", path("dangling.mp4"), false, ErrorCode::file_exists},
      {"injected", path("clip.mp4"), true, ErrorCode::cannot_open},
  };
  // The missing directory gives not_found, while an existing file and the dangling link both give
  // file_exists; only the injected case arms fail_writer_creation, for one call.
  for (const Case& c : cases) {
    if (c.inject) sim::fail_writer_creation(1);
    const auto made = AssetWriter::make(fs::Url::file(c.file), FileType::mp4);
    ASSERT_FALSE(made) << c.name;
    EXPECT_EQ(made.error().code, static_cast<int>(c.code)) << c.name;
    EXPECT_EQ(made.error().domain, error_domain) << c.name;
  }
  // The link's target must still be absent, so the failed creation wrote nothing through the link.
  EXPECT_FALSE(fs::exists(path("nothing.mp4")));
  // The injection is used up, so a fresh name now makes a writer.
  const auto made = AssetWriter::make(fs::Url::file(path("clip.mp4")), FileType::mp4);
  ASSERT_TRUE(made);
  EXPECT_NE(made.value(), nullptr);
}

TEST_F(MovieTest, InputsAreMadeOnlyFromUsableSettings) {
  struct Case {
    const char* name;
    media::MediaType type;
    std::optional<base::Dict> settings;
    std::shared_ptr<const media::FormatDescription> hint;
    bool usable;
  };
  const auto video_hint = media::FormatDescription::make_video(static_cast<uint32_t>(gfx::PixelFormat::ycbcr420_bi_full), {1280, 720});
  const auto audio_hint = media::FormatDescription::make_audio(
      media::AudioStreamDescription::pcm(48'000, 1, media::SampleFormat::int16));
  // Video needs a codec it knows and a size, from settings or from the format hint; AAC needs a
  // rate and channel count it can take, again possibly from the hint (48000 Hz mono here). mjpg,
  // 44000 Hz, nine channels and linear PCM are all refused.
  const Case cases[] = {
      {"H.264 with size", media::MediaType::video, h264_settings(640, 480), nullptr, true},
      {"no settings, size from hint", media::MediaType::video, std::nullopt, video_hint, true},
      {"no settings, no hint", media::MediaType::video, std::nullopt, nullptr, false},
      {"unknown codec", media::MediaType::video,
       dict({{key::codec, "mjpg"}, {key::width, 64}, {key::height, 48}}), nullptr, false},
      {"codec without size", media::MediaType::video, dict({{key::codec, codec::h264}}), nullptr,
       false},
      {"AAC", media::MediaType::audio, aac_settings(44'100, 2), nullptr, true},
      {"AAC, rate and channels from hint", media::MediaType::audio,
       dict({{key::format_id, audio_format::mpeg4_aac}}), audio_hint, true},
      {"rate AAC cannot take", media::MediaType::audio, aac_settings(44'000, 2), nullptr, false},
      {"nine channels", media::MediaType::audio, aac_settings(44'100, 9), nullptr, false},
      {"linear PCM", media::MediaType::audio,
       dict({{key::format_id, audio_format::linear_pcm}, {key::sample_rate, 44'100},
             {key::channels, 1}}),
       nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WriterInput::make(c.type, c.settings, c.hint) != nullptr, c.usable) << c.name;
  }
}

TEST_F(MovieTest, AppendsAreRefusedOutsideTheirWindow) {
  auto writer = AssetWriter::make(fs::Url::file(path("clip.mp4")), FileType::mp4).value();
  auto video = WriterInput::make(media::MediaType::video, h264_settings(64, 48));
  // Refusals follow the writer's states in order: no writer, added twice, before start_writing,
  // before start_session, then accepted; a repeated timestamp, one injected refusal, the not-ready
  // flag and an audio buffer are each refused without ending the session.
  EXPECT_FALSE(video->append(frame_at(0))) << "not added to a writer";
  writer->add(video);
  EXPECT_FALSE(writer->can_add(*video)) << "added twice";
  EXPECT_FALSE(video->is_ready_for_more_media_data()) << "before writing";
  EXPECT_FALSE(video->append(frame_at(0))) << "before writing";
  ASSERT_TRUE(writer->start_writing());
  EXPECT_FALSE(video->append(frame_at(0))) << "before the session";
  writer->start_session(media::Time::zero());
  EXPECT_TRUE(video->append(frame_at(0)));
  EXPECT_FALSE(video->append(frame_at(0))) << "same time again";
  sim::refuse_appends(*video, 1);
  EXPECT_FALSE(video->append(frame_at(1))) << "injected refusal";
  EXPECT_TRUE(video->append(frame_at(1)));
  sim::set_not_ready(*video, true);
  EXPECT_FALSE(video->is_ready_for_more_media_data());
  EXPECT_FALSE(video->append(frame_at(2))) << "not ready";
  sim::set_not_ready(*video, false);
  EXPECT_TRUE(video->append(frame_at(2)));
  EXPECT_FALSE(video->append(media::sim::make_audio_buffer())) << "audio into video";
  std::promise<void> done;
  writer->finish_writing([&] { done.set_value(); });
  // finish_writing closes the input at once, before its completion runs; frames 0, 1 and 2 were
  // accepted, hence 3 packets.
  EXPECT_FALSE(video->append(frame_at(3))) << "after finish_writing";
  done.get_future().get();
  EXPECT_EQ(writer->status(), WriterStatus::completed);
  EXPECT_EQ(probe_movie(path("clip.mp4"))->video()->packets, 3);
}

TEST_F(MovieTest, FullDiskFailsWithCodeZeroAndTheFileTakesNoMoreThanTheLimit) {
  // Writes to full.mp4 fail once its first 4096 bytes are written.
  fs::sim::fail_writes_after(path("full.mp4"), 4'096);
  Running r = start(path("full.mp4"));
  // A second name keeps the file's content after the writer removes the broken file.
  ASSERT_TRUE(fs::link_file(path("full.mp4"), path("kept.mp4")));
  // At most 120 frames, stopping as soon as the writer leaves writing; each round waits until the
  // input is ready or the status changed, and the append result is ignored since the append that
  // hits the limit is expected to fail.
  for (int i = 0; i < 120 && r.writer->status() == WriterStatus::writing; ++i) {
    ASSERT_TRUE(plat::testing::wait_until([&] {
      return r.writer->status() != WriterStatus::writing || r.video->is_ready_for_more_media_data();
    }));
    r.video->append(frame_at(i));
  }
  const Finished done = finish(*r.writer);
  EXPECT_EQ(done.status, WriterStatus::failed);
  ASSERT_TRUE(done.error);
  EXPECT_EQ(done.error->code, base::code::no_space_left);
  EXPECT_EQ(done.error->domain, error_domain);
  EXPECT_FALSE(fs::exists(path("full.mp4"))) << "the broken file is removed";
  // kept.mp4 shares the removed file's data, so its size shows exactly 4096 bytes reached the
  // disk.
  EXPECT_EQ(fs::read_file(path("kept.mp4"))->size(), 4'096u) << "the disk took up to its limit";
}

TEST_F(MovieTest, AStreamThatCannotBeMadeFailsTheStart) {
  sim::fail_stream_creation(1);
  auto writer = AssetWriter::make(fs::Url::file(path("clip.mp4")), FileType::mp4).value();
  writer->add(WriterInput::make(media::MediaType::video, h264_settings(64, 48)));
  // The injected stream failure surfaces from start_writing, leaving the writer failed with
  // codec_failure and no file on disk.
  EXPECT_FALSE(writer->start_writing());
  EXPECT_EQ(writer->status(), WriterStatus::failed);
  ASSERT_TRUE(writer->error());
  EXPECT_EQ(writer->error()->code, static_cast<int>(ErrorCode::codec_failure));
  EXPECT_FALSE(fs::exists(path("clip.mp4")));
}

TEST_F(MovieTest, InjectedStartAndFinishFailures) {
  sim::fail_start_writing(1);
  auto writer = AssetWriter::make(fs::Url::file(path("a.mp4")), FileType::mp4).value();
  writer->add(WriterInput::make(media::MediaType::video, h264_settings(64, 48)));
  EXPECT_FALSE(writer->start_writing());
  EXPECT_EQ(writer->status(), WriterStatus::failed);
  EXPECT_TRUE(writer->error());

  const base::Error injected("test", 7, "finish refused");
  // The finish failure hands back the exact injected error, and the unfinished b.mp4 is removed.
  sim::fail_finish(1, injected);
  Running r = start(path("b.mp4"));
  EXPECT_TRUE(r.video->append(frame_at(0)));
  const Finished done = finish(*r.writer);
  EXPECT_EQ(done.status, WriterStatus::failed);
  EXPECT_EQ(done.error, injected);
  EXPECT_FALSE(fs::exists(path("b.mp4")));
}

TEST_F(MovieTest, CancelStopsAndRemovesThePartialFile) {
  Running r = start(path("clip.mp4"));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(r.video->append(frame_at(i)));
  // The file exists while writing, and cancel_writing takes effect before it returns: status
  // cancelled, file removed, later appends refused.
  EXPECT_TRUE(fs::exists(path("clip.mp4")));
  r.writer->cancel_writing();
  EXPECT_EQ(r.writer->status(), WriterStatus::cancelled);
  EXPECT_FALSE(fs::exists(path("clip.mp4")));
  EXPECT_FALSE(r.video->append(frame_at(5)));
}

TEST_F(MovieTest, CompletionRunsOnTheWriterQueueAfterTheCallReturns) {
  Running r = start(path("clip.mp4"));
  EXPECT_TRUE(r.video->append(frame_at(0)));
  std::mutex caller_running;
  std::promise<bool> done;
  {
    // The completion takes the lock the caller holds while finish_writing runs: an inline call
    // would find it taken.
    std::lock_guard hold(caller_running);
    // The lock is released at the end of this block, before the wait, so a completion run after
    // finish_writing returned finds it free; the completion also requires a current queue labelled
    // plat.av.writer.
    r.writer->finish_writing([&] {
      const bool free = caller_running.try_lock();
      if (free) caller_running.unlock();
      done.set_value(free && dispatch::current_queue() != nullptr &&
                     dispatch::current_queue()->label() == "plat.av.writer");
    });
  }
  EXPECT_TRUE(done.get_future().get());
}

TEST_F(MovieTest, RequestedBlockFeedsTheInputUntilMarkedFinished) {
  auto writer = AssetWriter::make(fs::Url::file(path("clip.mp4")), FileType::mp4).value();
  auto video = WriterInput::make(media::MediaType::video, h264_settings(64, 48));
  writer->add(video);
  ASSERT_TRUE(writer->start_writing());
  writer->start_session(media::Time::zero());
  // A serial queue, so the block's calls never overlap and next needs no lock.
  const auto feeder = dispatch::Queue::serial("test.feeder");
  int next = 0;
  std::promise<void> all_given;
  // The block is called on feeder each time the input can take more and appends one frame per
  // call; after the 40th it marks the input finished and releases the test thread.
  video->request_media_data_when_ready(feeder, [&] {
    EXPECT_TRUE(dispatch::current_queue() == feeder);
    EXPECT_TRUE(video->append(frame_at(next)));
    if (++next == 40) {
      video->mark_as_finished();
      all_given.set_value();
    }
  });
  all_given.get_future().get();
  ASSERT_EQ(finish(*writer).status, WriterStatus::completed);
  EXPECT_EQ(probe_movie(path("clip.mp4"))->video()->packets, 40);
}

}  // namespace
}  // namespace plat::av::testing

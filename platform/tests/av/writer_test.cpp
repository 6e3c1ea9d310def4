#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>

#include "plat/av/error.h"
#include "plat/av/metadata_item.h"
#include "plat/clock/date.h"
#include "plat/fs/files.h"
#include "writer_fixture.h"

namespace plat::av::testing {
namespace {

bool near(const geo::Transform& a, const geo::Transform& b) {
  return std::abs(a.a - b.a) < 1e-4 && std::abs(a.b - b.b) < 1e-4 && std::abs(a.c - b.c) < 1e-4 &&
         std::abs(a.d - b.d) < 1e-4 && std::abs(a.tx - b.tx) < 1e-3 &&
         std::abs(a.ty - b.ty) < 1e-3;
}

double rms(const std::vector<float>& samples, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += samples[i] * samples[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

TEST_F(WriterTest, ClipsRoundTripThroughTheDecoder) {
  struct Case {
    const char* name;
    ClipSpec spec;
  };
  const std::vector<MetadataItem> items = {
      {KeySpace::common, std::string(common_key::model), "Linux"},
      {KeySpace::common, std::string(common_key::software), "CaptureEngine"},
      {KeySpace::common, std::string(common_key::creation_date), clock::Date(1.7e9)},
  };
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
    const std::string file = path(c.spec.type == FileType::mp4 ? "clip.mp4" : "clip.mov");
    ASSERT_FALSE(fs::exists(file));
    const Finished done = write_clip(file, c.spec);
    ASSERT_EQ(done.status, WriterStatus::completed) << base::describe(done.error);
    EXPECT_NE(done.completion_thread, std::this_thread::get_id());

    const auto facts = probe_movie(file);
    ASSERT_TRUE(facts);
    const StreamFacts* video = facts->video();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codec, "h264");
    EXPECT_EQ(video->width, c.spec.width);
    EXPECT_EQ(video->height, c.spec.height);
    EXPECT_EQ(video->packets, c.spec.frames);
    EXPECT_NEAR(video->first_seconds, 0, 1e-6);
    EXPECT_NEAR(video->end_seconds, c.spec.frames / c.spec.fps, 1e-3);
    if (c.spec.transform.is_identity()) {
      EXPECT_FALSE(video->display_matrix);
    } else {
      ASSERT_TRUE(video->display_matrix);
      EXPECT_TRUE(near(*video->display_matrix, c.spec.transform));
    }
    const auto frames = decode_video_luma(file);
    ASSERT_EQ(static_cast<int>(frames.size()), c.spec.frames);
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
      ASSERT_GT(samples.size(), 44'100u);
      // A sine of amplitude 0.5 has an RMS of 0.354.
      EXPECT_NEAR(rms(samples, 4'410, 44'100), 0.5 / std::sqrt(2.0), 0.03);
    }
    const auto moov = std::find(facts->boxes.begin(), facts->boxes.end(), "moov");
    const auto mdat = std::find(facts->boxes.begin(), facts->boxes.end(), "mdat");
    ASSERT_NE(moov, facts->boxes.end());
    ASSERT_NE(mdat, facts->boxes.end());
    EXPECT_EQ(moov < mdat, c.spec.fast_start);
    for (const MetadataItem& item : c.spec.metadata) {
      const auto stored = facts->metadata.find("common." + item.key);
      ASSERT_NE(stored, facts->metadata.end()) << item.key;
      EXPECT_EQ(stored->second, *stored_text(item.value));
    }
  }
}

}  // namespace
}  // namespace plat::av::testing

/*
 * Tests create_sample_buffer, which copies a sample buffer with each presentation and decode time
 * moved back by an offset and, when a duration is given, every entry's duration replaced. The copy
 * shares the source's samples and format description, and the source keeps its times. When reading
 * or copying the timing fails, the function returns null.
 */
#include "recording/sample_buffer_retiming.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <plat/media/sim.h>

namespace molk_zuzo {
namespace {

using plat::media::SampleBuffer;
using plat::media::SampleBufferRef;
using plat::media::Time;
using plat::media::TimingInfo;

class SampleBufferRetimingTest : public ::testing::Test {
 protected:
  void TearDown() override { plat::media::sim::reset(); }
};

Time seconds(double s) { return Time::from_seconds(s, 1000); }

SampleBufferRef frame_with(TimingInfo timing) {
  return SampleBuffer::make_video(nullptr, nullptr, timing);
}

TEST_F(SampleBufferRetimingTest, TimesMoveBackByTheOffset) {
  // Three audio frames re-timed into three entries of 1/44100 s each, presented at 5 s and decoded
  // at 4.5 s.
  const auto three_samples = plat::media::sim::make_audio_buffer({.frames = 3});
  const TimingInfo sample_entry{Time::make(1, 44'100), seconds(5), seconds(4.5)};
  const auto three_entries =
      three_samples->copy_with_timing({sample_entry, sample_entry, sample_entry});
  ASSERT_TRUE(three_entries);

  struct Case {
    const char* what;
    SampleBufferRef source;
    Time offset;
    std::optional<Time> duration;
    std::vector<TimingInfo> expected;
  };
  const Case cases[] = {
      {"zero offset, no duration: times unchanged",
       frame_with({Time::make(1, 30), seconds(10), seconds(9.9)}),
       Time::zero(),
       std::nullopt,
       {{Time::make(1, 30), seconds(10), seconds(9.9)}}},
      {"offset of 2 s",
       frame_with({Time::make(1, 30), seconds(10), seconds(9.9)}),
       seconds(2),
       std::nullopt,
       {{Time::make(1, 30), seconds(8), seconds(7.9)}}},
      {"an invalid decode time stays invalid",
       frame_with({Time::make(1, 30), seconds(10), Time::invalid()}),
       seconds(2),
       Time::make(1, 60),
       {{Time::make(1, 60), seconds(8), Time::invalid()}}},
      {"every entry gets the given duration", three_entries, seconds(1), Time::make(3, 44'100),
       std::vector<TimingInfo>(3, {Time::make(3, 44'100), seconds(4), seconds(3.5)})},
  };
  for (const Case& c : cases) {
    const auto copy = create_sample_buffer(c.source, c.offset, c.duration);
    ASSERT_TRUE(copy) << c.what;
    EXPECT_EQ(copy->timing_entries(), c.expected) << c.what;
    // Adding the offset back to the expected time must give the source's own, e.g. 8 s + 2 s = 10
    // s.
    EXPECT_EQ(c.source->timing_entries()->front().presentation,
              c.expected.front().presentation + c.offset)
        << c.what << ": the source keeps its times";
  }
}

TEST_F(SampleBufferRetimingTest, TheSamplesAreShared) {
  const auto audio = plat::media::sim::make_audio_buffer(
      {.frames = 1024, .presentation = seconds(3), .tone_hz = 440});
  const auto copy = create_sample_buffer(audio, seconds(1), audio->total_duration());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->audio_block(), audio->audio_block());
  EXPECT_EQ(copy->format_description(), audio->format_description());
  // Presented at 3 s and moved back by 1 s gives 2 s.
  EXPECT_EQ(copy->presentation_time(), seconds(2));
}

TEST_F(SampleBufferRetimingTest, UnreadableTimingOrAFailedCopyGivesNone) {
  const auto audio = plat::media::sim::make_audio_buffer();
  // Each injected failure is used up by one call, so the third call succeeds.
  plat::media::sim::fail_next_timing_reads(1);
  EXPECT_EQ(create_sample_buffer(audio, Time::zero(), std::nullopt), nullptr);
  plat::media::sim::fail_next_timing_copies(1);
  EXPECT_EQ(create_sample_buffer(audio, Time::zero(), std::nullopt), nullptr);
  EXPECT_NE(create_sample_buffer(audio, Time::zero(), std::nullopt), nullptr);
}

}  // namespace
}  // namespace molk_zuzo

#pragma once
// Shared pieces of the recording-layer tests: a sandbox whose Documents directory holds the
// clips, numbered test pictures that survive H.264 encoding, and a writer of small movie files.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <plat/av/asset_writer.h>
#include <plat/fs/sim.h>
#include <plat/fs/url.h>
#include <plat/geo/transform.h>
#include <plat/gfx/image.h>
#include <plat/gfx/pixel_buffer.h>
#include <plat/media/sample_buffer.h>
#include <plat/media/time.h>

namespace molk_zuzo::testing {

// Test pictures: frame `index` is a flat grey whose level tells the index modulo 10, with a
// white marker square at its top-left corner (a quarter of the shorter side) and the index's
// bits as dark or light blocks along the bottom edge, so consecutive frames differ everywhere.
std::shared_ptr<plat::gfx::PixelBuffer> numbered_frame(int width, int height, int index);
// The index modulo 10 read back from a decoded picture's centre; -1 when the level fits none.
int frame_number(const plat::gfx::Image& image);
// Mean luma of a square of `side` pixels at one corner of a decoded picture (0 top-left,
// 1 top-right, 2 bottom-left, 3 bottom-right).
double corner_luma(const plat::gfx::Image& image, int corner, int side);

// A video buffer of frame `index` presented at `time`.
plat::media::SampleBufferRef numbered_sample(int width, int height, int index,
                                             plat::media::Time time);
// `frames` PCM frames of a 440 Hz tone, mono, 44.1 kHz, starting at `time`.
plat::media::SampleBufferRef tone_sample(plat::media::Time time, int64_t frames = 1024);

struct MovieSpec {
  int width = 160;
  int height = 96;
  int frames = 6;
  bool video = true;
  bool audio = true;
  plat::geo::Transform transform = plat::geo::Transform::identity();
};

// Writes a movie of numbered frames at 30 per second (and a tone) and waits until it is
// finished; the status the writer ended with.
plat::av::WriterStatus write_movie(const std::string& path, const MovieSpec& spec);

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Documents/<name>.
  plat::fs::Url documents(const std::string& name) const;

  plat::fs::sim::ScratchDirectory sandbox_;
};

}  // namespace molk_zuzo::testing

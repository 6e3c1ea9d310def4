#pragma once
// Shared pieces of the writer and export tests: a scratch directory, settings dictionaries, and
// a helper that writes a clip of counter frames and a tone and waits for the writer to finish.

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include <plat/av/asset_writer.h>
#include <plat/av/pixel_buffer_adaptor.h>
#include <plat/av/settings_keys.h>
#include <plat/av/sim.h>
#include <plat/fs/sim.h>
#include <plat/media/sim.h>
#include <plat/testing/movie_probe.h>
#include <plat/testing/writer_steps.h>

namespace plat::av::testing {

using plat::testing::append_when_ready;
using plat::testing::counter_frame;
using plat::testing::decode_audio;
using plat::testing::decode_video_luma;
using plat::testing::finish;
using plat::testing::Finished;
using plat::testing::MovieFacts;
using plat::testing::probe_movie;
using plat::testing::read_counter;
using plat::testing::StreamFacts;

inline base::Dict dict(std::initializer_list<std::pair<std::string_view, base::Value>> entries) {
  base::Dict d;
  for (const auto& [k, v] : entries) d.emplace(std::string(k), v);
  return d;
}

inline base::Dict h264_settings(int width, int height) {
  return dict({{key::codec, codec::h264},
               {key::width, width},
               {key::height, height},
               {key::scaling_mode, scaling::resize_aspect_fill},
               {key::compression, dict({{key::average_bit_rate, 2'000'000},
                                        {key::allow_frame_reordering, false},
                                        {key::expected_frame_rate, 30},
                                        {key::profile_level, profile::h264_high_auto},
                                        {key::max_key_frame_interval, 30}})}});
}

inline base::Dict aac_settings(double sample_rate, int channels) {
  return dict({{key::encoder_bit_rate, 96'000},
               {key::sample_rate, sample_rate},
               {key::channels, channels},
               {key::format_id, audio_format::mpeg4_aac}});
}

// A BGRA pixel buffer holding `counter_frame(index)`.
std::shared_ptr<gfx::PixelBuffer> counter_buffer(int width, int height, int index);

struct ClipSpec {
  int width = 320;
  int height = 240;
  int frames = 30;
  double fps = 30;
  // Source time of the first frame; the writer session starts here.
  double start_seconds = 10;
  geo::Transform transform = {};
  // Audio: a 440 Hz tone covering the video, or none.
  bool audio = true;
  FileType type = FileType::mp4;
  bool fast_start = false;
  std::vector<MetadataItem> metadata = {};
};

// Writes a clip of counter frames (and a tone) and waits for the writer to finish.
Finished write_clip(const std::string& path, const ClipSpec& spec);

class MovieTest : public ::testing::Test {
 protected:
  void TearDown() override {
    sim::reset();
    fs::sim::reset();
    media::sim::reset();
  }
  std::string path(const std::string& name) const { return scratch_.path() + "/" + name; }

  fs::sim::ScratchDirectory scratch_;
};

}  // namespace plat::av::testing

#pragma once
// Reads a movie file back with libavformat/libavcodec, independently of the writer under test:
// stream facts, container metadata, the order of the top-level boxes, and decoded pictures.
// Linked into the test programs (molk_test_main). Every function may be called from any thread.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include <plat/geo/transform.h>

namespace plat::testing {

struct StreamFacts {
  bool is_video = false;
  std::string codec;  // "h264", "aac", ...
  int width = 0;
  int height = 0;
  int sample_rate = 0;
  int channels = 0;
  int packets = 0;
  // Presentation time of the first packet and end of the last one, in seconds, as the demuxer
  // reports them (edit lists applied; encoder priming left out).
  double first_seconds = 0;
  double end_seconds = 0;
  std::optional<geo::Transform> display_matrix;
};

struct MovieFacts {
  std::vector<StreamFacts> streams;
  std::map<std::string, std::string> metadata;
  double duration_seconds = 0;
  // Top-level box types in file order ("ftyp", "moov", "mdat", ...).
  std::vector<std::string> boxes;

  const StreamFacts* video() const;
  const StreamFacts* audio() const;
};

std::optional<MovieFacts> probe_movie(const std::string& path);

// Every video frame in presentation order, as grey (luma) pictures.
std::vector<cv::Mat> decode_video_luma(const std::string& path);
// Every audio sample of the first channel as float, in order.
std::vector<float> decode_audio(const std::string& path);

// A BGRA test picture: a diagonal gradient that moves with `index`, and `index` written as 16
// bits in blocks of `block` pixels along the top edge (white = 1), most significant first.
cv::Mat counter_frame(int width, int height, int index, int block = 20);
// The counter read back from a luma picture made from `counter_frame`.
int read_counter(const cv::Mat& luma, int block = 20);

}  // namespace plat::testing

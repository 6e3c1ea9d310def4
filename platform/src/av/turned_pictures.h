#pragma once
// Makes the encoder pictures of an upright export straight from decoded pictures: each is scaled
// once to 4:2:0 planes of the output's size (before the turn), then its planes are moved by the
// quarter turn or mirror of the composition. No BGRA copy of the frame is made, and the scaler
// and the planes are kept for the next frame. Used on one thread at a time (an export's queue).
// Writes no console lines.

#include <optional>

#include <opencv2/core.hpp>

#include <plat/geo/transform.h>

#include "av/ffmpeg_util.h"
#include "av/video_encoder.h"

namespace plat::av {

class TurnedPictures {
 public:
  // The 4:2:0 picture of `decoded` scaled and moved by the quarter turn or mirror of
  // `transform` so that it is `size`; valid until the next call. None when the scaler fails.
  // REQUIRES: the linear part of `transform` is an exact quarter turn or mirror; `size` is even.
  std::optional<Picture> make(const AVFrame& decoded, const geo::Transform& transform,
                              cv::Size size);

 private:
  ff::SwsPtr sws_;
  cv::Mat scaled_rows_[3];  // padded: the scaler may write past a row's end and the last row
  cv::Mat turned_[3];
};

}  // namespace plat::av

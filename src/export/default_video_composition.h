#pragma once
// The session exporter's default video composition and its check of the output size. Pure
// functions; callable from any thread.

#include <optional>

#include <plat/av/asset.h>
#include <plat/av/video_composition.h>
#include <plat/base/value.h>

namespace molk_zuzo {

struct OutputSize {
  int width = 0;
  int height = 0;
};

// The width and height of a video output configuration, truncated, when both are finite numbers
// from 1 to 16384; none otherwise.
std::optional<OutputSize> output_size(const plat::base::Dict& video_output_configuration);

// The composition drawing an asset's first video track (lasting `duration`) fitted, aspect kept and
// centred, into a picture that the writer scales to the output size:
// - frame duration 1 / rate, the rate truncated to a whole number: without a configuration the
//   track's nominal rate, with one the average non-droppable frame rate of its compression
//   properties, else 30; a rate that truncates to no positive whole number gives 30;
// - without a configuration, only the frame duration; without a track, nothing set;
// - else render size = the track's natural size, swapped when its preferred transform turns a
//   quarter turn, and one instruction over `duration` whose layer transform turns the
//   picture upright at the origin, then scales and centres it for the output size.
// REQUIRES: a configuration, when given, has an output_size.
plat::av::VideoComposition default_video_composition(
    const plat::av::Track* track, plat::media::Time duration,
    const std::optional<plat::base::Dict>& video_output_configuration);

}  // namespace molk_zuzo

#pragma once
// A capture device format: frame size, frame-rate ranges and the control limits that go with
// it. Frame durations are written as value 1 over timescale r, so a range's rates can be read
// off the timescales of its durations. A value type; safe to copy between threads.

#include <memory>
#include <vector>

#include <plat/media/format_description.h>
#include <plat/media/time.h>

namespace plat::capture {

struct FrameRateRange {
  double min_frame_rate = 1;
  double max_frame_rate = 30;
  // 1 / max_frame_rate and 1 / min_frame_rate, each as value 1 over the whole rate.
  media::Time min_frame_duration;
  media::Time max_frame_duration;

  // The range min_rate...max_rate frames per second. REQUIRES: 1 <= min_rate <= max_rate.
  static FrameRateRange between(int min_rate, int max_rate);
  bool operator==(const FrameRateRange&) const = default;
};

struct Format {
  media::Dimensions dimensions;
  std::vector<FrameRateRange> frame_rate_ranges;
  // Horizontal field of view in degrees.
  float field_of_view = 60;
  double max_zoom_factor = 16;
  media::Time min_exposure_duration = media::Time::make(1, 8000);
  media::Time max_exposure_duration = media::Time::make(1, 3);
  float min_iso = 34;
  float max_iso = 3264;

  // The default camera format of that size: 1...30 fps with the limits above.
  static Format sized(int width, int height);
  // A BGRA video description of the format's size (clean aperture = the whole frame).
  std::shared_ptr<const media::FormatDescription> description() const;
  bool operator==(const Format&) const = default;
};

}  // namespace plat::capture

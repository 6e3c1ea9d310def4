/*
 * Builds capture formats: sized() gives a format of the given dimensions at 1 to 30 frames per
 * second, and description() always describes it as BGRA.
 */
#include <plat/capture/format.h>

#include <plat/gfx/pixel_buffer.h>

namespace plat::capture {

FrameRateRange FrameRateRange::between(int min_rate, int max_rate) {
  // Durations invert the rates: between(1, 30) puts the shortest frame duration, 1/30 s, before
  // the longest, 1/1 s.
  return {static_cast<double>(min_rate), static_cast<double>(max_rate),
          media::Time::make(1, max_rate), media::Time::make(1, min_rate)};
}

Format Format::sized(int width, int height) {
  Format format;
  format.dimensions = {width, height};
  format.frame_rate_ranges = {FrameRateRange::between(1, 30)};
  return format;
}

std::shared_ptr<const media::FormatDescription> Format::description() const {
  return media::FormatDescription::make_video(static_cast<uint32_t>(gfx::PixelFormat::bgra32),
                                              dimensions);
}

}  // namespace plat::capture

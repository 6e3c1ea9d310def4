#pragma once
// The reader output of video drawn through a composition: one frame every frame duration of the
// composition, from the first multiple of it at or after the range's start to the end of the
// range or of the asset. Each frame shows the latest source frame at or before its time (the
// first source frame before that), drawn through the track's layer transform into a black
// canvas of the render size, in the pixel format the video settings ask for.
//
// Threads: as ReaderOutput.

#include <memory>
#include <optional>
#include <vector>

#include <plat/av/asset.h>
#include <plat/av/reader_output.h>
#include <plat/av/video_composition.h>
#include <plat/base/value.h>
#include <plat/gfx/pixel_buffer.h>

namespace plat::av {

class FrameReader;

class VideoCompositionOutput final : public ReaderOutput {
 public:
  // Over the asset's video tracks (the first of them is drawn). `video_settings`: the pixel
  // format under gfx::key::pixel_format, one of the 32-bit formats (BGRA when none); other keys
  // are ignored. Fails without a video track or for another pixel format.
  static base::Result<std::shared_ptr<VideoCompositionOutput>> make(
      std::vector<Track> tracks, std::optional<base::Dict> video_settings);
  ~VideoCompositionOutput() override;

  const std::vector<Track>& tracks() const { return tracks_; }
  const std::optional<base::Dict>& video_settings() const { return settings_; }
  gfx::PixelFormat pixel_format() const { return format_; }
  // Needed before the reader starts: a render size of 1 to 16384 whole pixels a side and a
  // positive frame duration, else starting fails.
  const std::optional<VideoComposition>& video_composition() const { return composition_; }
  void set_video_composition(std::optional<VideoComposition> composition);

  VideoCompositionOutput(std::vector<Track> tracks, std::optional<base::Dict> settings,
                         gfx::PixelFormat format);

 private:
  struct Source;

  base::Status open(const Asset& asset, const media::TimeRange& range) override;
  base::Result<media::SampleBufferRef> read() override;
  media::SampleBufferRef draw(const cv::Mat& bgra, const media::Time& time) const;

  const std::vector<Track> tracks_;
  const std::optional<base::Dict> settings_;
  const gfx::PixelFormat format_;
  std::optional<VideoComposition> composition_;
  std::unique_ptr<Source> source_;
};

}  // namespace plat::av

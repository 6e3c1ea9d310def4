/*
 * Produces the video frames of a composition from its first video track. open checks the
 * composition, opens a frame reader and sets the first output index. Each read then picks the
 * source frame due at the next output time and draws it through the track's transform onto a black
 * canvas of the render size. The result is wrapped as a sample in the requested 32-bit pixel
 * format. Output times are whole multiples of the frame duration, stopping before the range end or
 * the asset's duration, whichever comes first. set_video_composition must be called before open.
 */
#include <plat/av/video_composition_output.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include <plat/av/error.h>
#include <plat/media/format_description.h>

#include "av/compositor.h"
#include "av/frame_reader.h"

namespace plat::av {
namespace {

// The longest render side a composition may have.
constexpr double max_render_side = 16'384;

// Accepts whole numbers from 1 to 16384 only, and NaN fails the isfinite test; 1920 passes and
// 1920.5 does not.
bool is_whole_side(double side) {
  return std::isfinite(side) && side >= 1 && side <= max_render_side && side == std::floor(side);
}

// The canvas in the pixel format asked for.
cv::Mat in_format(const cv::Mat& bgra, gfx::PixelFormat format) {
  cv::Mat out;
  switch (format) {
    case gfx::PixelFormat::rgba32: cv::cvtColor(bgra, out, cv::COLOR_BGRA2RGBA); return out;
    case gfx::PixelFormat::argb32: {
      out.create(bgra.size(), CV_8UC4);
      // Pairs of source and destination channels: BGRA's alpha (3) goes to 0, R (2) to 1, G (1) to
      // 2 and B (0) to 3, which gives ARGB.
      const int from_to[] = {3, 0, 2, 1, 1, 2, 0, 3};
      cv::mixChannels(&bgra, 1, &out, 1, from_to, 4);
      return out;
    }
    // For BGRA and any other format the canvas is returned unchanged, sharing its data rather than
    // copying it.
    default: return bgra;
  }
}

}  // namespace

// The decoded source frames around the time being drawn.
struct VideoCompositionOutput::Source {
  std::unique_ptr<FrameReader> frames;
  int track_id = 0;
  // The latest source frame at or before the time drawn, and the one after it.
  std::optional<FrameReader::Frame> current;
  std::optional<FrameReader::Frame> next;
  bool frames_ended = false;
  // The time of the next output frame, and where output ends.
  int64_t index = 0;
  media::Time end;

  // Reads ahead one frame unless one is waiting or the track has ended.
  base::Status fill() {
    // Reads at most one frame per call; when the reader returns nothing, it is checked for failure
    // before the track is taken as ended.
    if (next || frames_ended) return {};
    next = frames->next();
    if (next) return {};
    if (frames->failed()) return make_error(ErrorCode::decode_failed, "cannot decode the video");
    frames_ended = true;
    return {};
  }
  // Moves `current` to the latest frame at or before `time`.
  base::Status advance_to(const media::Time& time) {
    for (;;) {
      if (auto status = fill(); !status.ok()) return status;
      // A frame with a non-numeric time is taken as due at once.
      const bool due = next && (!next->time.is_numeric() || next->time <= time);
      if (!due) return {};
      // Frames at or before the time keep replacing current, so after the loop current is the
      // latest due frame and next is the first later frame.
      current = std::move(next);
      next.reset();
    }
  }
};

VideoCompositionOutput::VideoCompositionOutput(std::vector<Track> tracks,
                                               std::optional<base::Dict> settings,
                                               gfx::PixelFormat format)
    : ReaderOutput(media::MediaType::video),
      tracks_(std::move(tracks)),
      settings_(std::move(settings)),
      format_(format) {}

VideoCompositionOutput::~VideoCompositionOutput() = default;

base::Result<std::shared_ptr<VideoCompositionOutput>> VideoCompositionOutput::make(
    std::vector<Track> tracks, std::optional<base::Dict> video_settings) {
  // Only the first track is used, and it must be a video track.
  if (tracks.empty() || tracks.front().media_type() != media::MediaType::video) {
    return make_error(ErrorCode::no_video_track, "a video composition output needs a video track");
  }
  gfx::PixelFormat format = gfx::PixelFormat::bgra32;
  if (video_settings) {
    if (const auto code = base::lookup(*video_settings, gfx::key::pixel_format)) {
      const auto n = code->as_int();
      // A pixel format that is not an integer, or not a 32-bit format, is rejected; with no
      // pixel-format key, BGRA is used.
      if (!n || !gfx::is_32bit(static_cast<gfx::PixelFormat>(*n))) {
        return make_error(ErrorCode::unsupported, "the output offers 32-bit pixel formats only");
      }
      format = static_cast<gfx::PixelFormat>(*n);
    }
  }
  return std::make_shared<VideoCompositionOutput>(std::move(tracks), std::move(video_settings),
                                                  format);
}

void VideoCompositionOutput::set_video_composition(std::optional<VideoComposition> composition) {
  composition_ = std::move(composition);
}

base::Status VideoCompositionOutput::open(const Asset& asset, const media::TimeRange& range) {
  if (!composition_) return make_error(ErrorCode::invalid_argument, "no video composition");
  const VideoComposition& composition = *composition_;
  if (!is_whole_side(composition.render_size.width) ||
      !is_whole_side(composition.render_size.height)) {
    return make_error(ErrorCode::invalid_argument, "the render size must be whole pixels, 1 to " +
                                                       std::to_string(max_render_side));
  }
  if (!composition.frame_duration.is_numeric() ||
      !(composition.frame_duration > media::Time::zero())) {
    return make_error(ErrorCode::invalid_argument, "the frame duration must be positive");
  }
  auto frames = FrameReader::open(asset.url().path());
  if (!frames) return frames.error();
  auto source = std::make_unique<Source>();
  source->frames = std::move(*frames);
  // A seek is made only when the start is after zero.
  if (range.start > media::Time::zero() && !source->frames->seek(range.start)) {
    return make_error(ErrorCode::decode_failed, "cannot seek to " + range.start.description());
  }
  source->track_id = tracks_.front().track_id();
  // The first output index is the first multiple of the frame duration at or after the start. At
  // 1/30 s, a start of 1.0 s gives 30 and 1.01 s gives ceil(30.3) = 31. The 1e-9 keeps rounding
  // error from pushing an exact multiple up by one.
  source->index = static_cast<int64_t>(
      std::ceil(range.start.seconds() / composition.frame_duration.seconds() - 1e-9));
  // Output stops at the earlier of the range end and the asset's duration.
  source->end = std::min(range.end(), asset.duration());
  source_ = std::move(source);
  return {};
}

base::Result<media::SampleBufferRef> VideoCompositionOutput::read() {
  Source& source = *source_;
  const media::Time time = composition_->frame_duration * static_cast<double>(source.index);
  // A time at or past the end, or one that cannot be compared with it, ends the output with an
  // empty sample.
  if (!(time < source.end)) return media::SampleBufferRef();
  if (auto status = source.advance_to(time); !status.ok()) return status.error();
  // Before the first source frame the first one shows.
  const auto& shown = source.current ? source.current : source.next;
  // A track with no frames at all also ends the output here.
  if (!shown) return media::SampleBufferRef();
  // The index moves only when a frame is drawn, so a failed advance leaves the output at the same
  // time.
  ++source.index;
  return draw(shown->bgra, time);
}

media::SampleBufferRef VideoCompositionOutput::draw(const cv::Mat& bgra,
                                                    const media::Time& time) const {
  const VideoComposition& composition = *composition_;
  // The canvas is opaque black, so any area the transformed frame does not cover stays black.
  cv::Mat canvas(static_cast<int>(composition.render_size.height),
                 static_cast<int>(composition.render_size.width), CV_8UC4,
                 cv::Scalar(0, 0, 0, 255));
  draw_transformed(bgra, composition.transform_at(time, source_->track_id), canvas);
  auto buffer = gfx::PixelBuffer::from_mat(in_format(canvas, format_), format_);
  auto format = media::FormatDescription::make_video(static_cast<uint32_t>(format_),
                                                     {canvas.cols, canvas.rows});
  // Each sample lasts one frame duration at its output time and has no decode time.
  return media::SampleBuffer::make_video(
      std::move(buffer), std::move(format),
      {composition.frame_duration, time, media::Time::invalid()});
}

}  // namespace plat::av

/*
 * Makes a still RGBA image of an asset at a given time. Each call opens its own FrameReader on the
 * asset's file, seeks near the time and decodes forward, keeping the last frame not later than the
 * time. It then converts that frame from BGRA to RGBA and, when asked, turns it by the first video
 * track's preferred transform.
 */
#include <plat/av/image_generator.h>

#include <opencv2/imgproc.hpp>

#include <plat/av/error.h>

#include "av/compositor.h"
#include "av/frame_reader.h"
#include "av/sim_state.h"

namespace plat::av {

std::shared_ptr<ImageGenerator> ImageGenerator::make(std::shared_ptr<const Asset> asset) {
  // A null asset gives a null generator instead of an error.
  if (!asset) return nullptr;
  return std::make_shared<ImageGenerator>(std::move(asset));
}

base::Result<gfx::Image> ImageGenerator::image_at(const media::Time& time) const {
  const auto refuse = [&](ErrorCode code, const std::string& why) -> base::Result<gfx::Image> {
    return make_error(code, "cannot make an image of " + asset_->url().path() + ": " + why);
  };
  if (sim_state::take_image_generation_failure()) return refuse(ErrorCode::decode_failed, "refused");
  const auto opened = FrameReader::open(asset_->url().path());
  if (!opened) return refuse(ErrorCode::cannot_open, opened.error().description);
  FrameReader* const reader = opened->get();
  // The seek's result is ignored: if it fails, decoding starts from the beginning, which only
  // costs time.
  if (time.is_numeric() && time > media::Time::zero()) reader->seek(time);
  std::optional<FrameReader::Frame> shown;
  while (auto frame = reader->next()) {
    // The first frame is always kept, so a time before it gives the first frame. A non-numeric
    // time never breaks and gives the last frame.
    if (shown && time.is_numeric() && frame->time > time) break;
    shown = std::move(frame);
  }
  // A read that stopped without failing means the file had no frame to show.
  if (!shown) return refuse(ErrorCode::decode_failed, reader->failed() ? "decoding failed" : "no frame");
  cv::Mat rgba;
  cv::cvtColor(shown->bgra, rgba, cv::COLOR_BGRA2RGBA);
  if (applies_transform_) {
    const auto tracks = asset_->tracks(media::MediaType::video);
    // Only the first video track's transform is applied.
    if (!tracks.empty()) rgba = turned(rgba, tracks.front().preferred_transform());
  }
  return gfx::Image::from_bitmap(gfx::Bitmap::make(std::move(rgba)));
}

}  // namespace plat::av

/*
 * Wraps an av::FrameReader as a video source and supplies factories for file cameras, device
 * cameras and file microphones. Each factory returns a lambda that builds a fresh source per call,
 * so each camera gets its own opener closure holding copies of the path or URL. ReaderCamera keeps
 * no reader until open() calls the opener, and read_into() then pulls frames from it until close()
 * drops it. probe() checks a source without keeping it open, through the prober when one is set.
 */
#include "capture/reader_camera.h"

#include "capture/decoder_microphone.h"
#include "capture/device_library.h"
#include "capture/picture_fit.h"
#include "capture/source_errors.h"

namespace plat::capture {

namespace detail {

ReaderCamera::ReaderCamera(Opener opener, Prober prober, Mount mount, bool live, bool loop)
    : opener_(std::move(opener)),
      prober_(std::move(prober)),
      mount_(mount),
      live_(live),
      loop_(loop) {}

// Replaces any reader already held. On failure the old reader is kept and the opener's error is
// returned unchanged.
base::Status ReaderCamera::open(const FrameRequest& request) {
  auto reader = opener_(request);
  if (!reader) return reader.error();
  reader_ = std::move(reader.value());
  reader_->skip_damaged_packets();
  return {};
}

base::Status ReaderCamera::probe() const {
  if (prober_) return prober_();
  // Opens with a default request and discards the reader at once, so only the open's success is
  // reported.
  if (auto reader = opener_(FrameRequest{}); !reader) return reader.error();
  return {};
}

base::Result<SourceFrame> ReaderCamera::read_into(cv::Mat& picture) {
  if (!reader_) return source_error(ErrorCode::source_failed, "camera not open");
  auto frame = reader_->next();
  // Looping retries just once after rewinding to zero. If the seek fails, or the file still yields
  // nothing, the end or failure is reported below as usual.
  if (!frame && reader_->ended() && loop_ && reader_->seek(media::Time::zero()))
    frame = reader_->next();
  if (!frame) {
    if (reader_->ended()) return source_error(ErrorCode::source_ended, "no more frames");
    return source_error(ErrorCode::source_failed, reader_->failure());
  }
  fit_picture(frame->bgra, mount_, picture);
  // The frame carries no index here: SourceFrame is default-built.
  return SourceFrame{};
}

}  // namespace detail

VideoSourceFactory file_camera(std::string path, Mount mount, bool loop) {
  return [path, mount, loop] {
    auto opener = [path](const FrameRequest&)
        -> base::Result<std::unique_ptr<av::FrameReader>> {
      auto reader = av::FrameReader::open(path);
      if (!reader) {
        return detail::source_error(ErrorCode::source_unavailable,
                                    path + ": " + reader.error().description);
      }
      return std::move(*reader);
    };
    // No prober is set, so probe() opens the file; live is false, so loop applies.
    return std::make_unique<detail::ReaderCamera>(opener, nullptr, mount, false, loop);
  };
}

AudioSourceFactory file_microphone(std::string path, bool loop) {
  return [path, loop] { return std::make_unique<detail::DecoderMicrophone>(path, loop); };
}

VideoSourceFactory device_camera(std::string input_format, std::string url, Mount mount) {
  return [input_format, url, mount] {
    auto opener = [input_format, url](const FrameRequest& request)
        -> base::Result<std::unique_ptr<av::FrameReader>> {
      std::map<std::string, std::string> options;
      // Only v4l2 gets size and rate options. A request of 1280x720 at 29.97 fps becomes
      // "1280x720" and "29", because the rate is truncated to an int.
      if (input_format == "v4l2") {
        options["video_size"] = std::to_string(request.width) + "x" + std::to_string(request.height);
        options["framerate"] = std::to_string(static_cast<int>(request.frames_per_second));
      }
      auto input = detail::open_device(input_format, url, options);
      if (!input) return input.error();
      auto reader = av::FrameReader::open(std::move(input.value()));
      if (!reader) {
        return detail::source_error(ErrorCode::source_unavailable,
                                    url + ": " + reader.error().description);
      }
      return std::move(*reader);
    };
    detail::ReaderCamera::Prober prober;
    // Other input formats keep an empty prober, so their probe opens the device.
    if (input_format == "v4l2") prober = [url] { return detail::probe_video_node(url); };
    return std::make_unique<detail::ReaderCamera>(opener, prober, mount, true, false);
  };
}

}  // namespace plat::capture

#pragma once
// The still-photo output of a capture session: its flash modes, high-resolution switch,
// portrait-matte support (never), the observed flash-scene flag, which changes only through
// `sim::set_flash_scene`, and the capture of photos.
//
// A photo is the last frame that the camera connected to this output captured, as the video
// data output got it, taken when `capture_photo` is called: its metadata the frame's propagated
// attachments and the EXIF orientation (imageio::key::orientation) that shows the frame upright
// by the video connection's orientation and mirroring when `capture_photo` is called; its file
// data a JPEG of the frame as stored (whatever codec the settings name) carrying those metadata
// (the TIFF entries and the orientation) in its EXIF segment. The five
// steps of the capture reach the delegate on the output's own serial queue (`queue()`), in order;
// without a frame, or when the JPEG cannot be made, the photo has no file data and the last two
// steps carry the error.
//
// Threads: every member from any thread; the capture steps on `queue()`.

#include <memory>
#include <mutex>
#include <vector>

#include <plat/capture/flash_mode.h>
#include <plat/capture/output.h>
#include <plat/capture/photo_capture_delegate.h>
#include <plat/capture/photo_settings.h>
#include <plat/dispatch/queue.h>
#include <plat/kvo/property.h>
#include <plat/media/sample_buffer.h>

namespace plat::capture {

class PhotoOutput final : public Output {
 public:
  static std::shared_ptr<PhotoOutput> make() { return std::make_shared<PhotoOutput>(); }
  PhotoOutput();

  OutputKind kind() const override { return OutputKind::photo; }
  bool accepts(media::MediaType media) const override {
    return media == media::MediaType::video;
  }

  // Off only, or off, on and auto when the connected camera has a flash.
  std::vector<FlashMode> supported_flash_modes() const;
  bool is_high_resolution_capture_enabled() const;
  void set_high_resolution_capture_enabled(bool enabled);
  bool supports_portrait_effects_matte_delivery() const { return false; }

  // Takes one photo with `settings`; the steps go to `delegate` on `queue()`. The resolved flash
  // mode is the settings' mode when the output supports it (auto fires in a flash scene), else
  // off.
  void capture_photo(const PhotoSettings& settings, std::weak_ptr<PhotoCaptureDelegate> delegate);
  const dispatch::QueueRef& queue() const { return queue_; }

  // For the session's capture: the newest frame of the connected camera; none when the capture
  // ends.
  void keep_frame(media::SampleBufferRef frame);

  kvo::Property<bool> is_flash_scene{false};

 private:
  FlashMode resolved_flash_mode(FlashMode asked) const;

  const dispatch::QueueRef queue_;
  mutable std::mutex mutex_;
  bool high_resolution_ = false;
  media::SampleBufferRef last_frame_;
};

}  // namespace plat::capture

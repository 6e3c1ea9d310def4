/*
 * Takes photos from the last video frame kept by keep_frame(). capture_photo() snapshots that
 * frame, the connection's orientation and mirroring, and the resolved settings. Then, on a serial
 * queue, it encodes the frame as JPEG with its metadata and reports each capture step to a weakly
 * held delegate. Flash modes beyond off depend on the connected camera having a flash, and
 * automatic flash is resolved through is_flash_scene.
 */
#include <plat/capture/photo_output.h>

#include <algorithm>

#include <plat/capture/notices.h>
#include <plat/gfx/image.h>
#include <plat/gfx/render_image.h>
#include <plat/imageio/jpeg.h>
#include <plat/imageio/property_keys.h>

#include "capture/source_errors.h"

namespace plat::capture {

namespace {

constexpr double photo_jpeg_quality = 1.0;

// A photo with the error that spoiled it, if any.
struct ProcessedPhoto {
  Photo photo;
  std::optional<base::Error> error;
};

// The EXIF orientation that shows a frame of a connection upright: frames stay as the sensor
// delivers them (landscape right), and a mirrored connection shows them mirrored.
int exif_orientation(VideoOrientation orientation, bool mirrored) {
  // Each orientation has one plain and one mirrored EXIF value; anything outside the four cases
  // falls back to 1.
  switch (orientation) {
    case VideoOrientation::landscape_right: return mirrored ? 2 : 1;
    case VideoOrientation::landscape_left: return mirrored ? 4 : 3;
    case VideoOrientation::portrait: return mirrored ? 5 : 6;
    case VideoOrientation::portrait_upside_down: return mirrored ? 7 : 8;
  }
  return 1;
}

// The photo of `frame` (none: no frame was captured): its metadata are the frame's attachments
// and the orientation, and its file data the JPEG of the frame as stored, carrying the metadata.
ProcessedPhoto photo_of(const media::SampleBufferRef& frame, const ResolvedPhotoSettings& settings,
                        int orientation) {
  ProcessedPhoto processed;
  processed.photo.resolved_settings = settings;
  const auto source = frame ? gfx::RenderImage::from_pixel_buffer(frame->image_buffer()) : nullptr;
  // Without a frame or a renderable image, the photo carries only the resolved settings and a
  // photo_no_frame error.
  if (!source) {
    processed.error =
        detail::source_error(ErrorCode::photo_no_frame, "no video frame to take a photo of");
    return processed;
  }
  processed.photo.metadata =
      frame->attachments(media::AttachmentMode::should_propagate).value_or(base::Dict{});
  // The orientation tag overrides whatever the attachments held, so the JPEG carries the
  // connection's orientation.
  processed.photo.metadata[std::string(imageio::key::orientation)] = orientation;
  auto jpeg = imageio::jpeg_data(gfx::Image::from_render_image(source), photo_jpeg_quality);
  // Metadata are embedded only when encoding succeeded; a failure at either step sets no file data
  // and reports photo_encoding_failed with the encoder's description.
  if (jpeg) jpeg = imageio::jpeg_data_with_metadata(*jpeg, processed.photo.metadata);
  if (jpeg)
    processed.photo.file_data = std::move(jpeg.value());
  else
    processed.error =
        detail::source_error(ErrorCode::photo_encoding_failed, jpeg.error().description);
  return processed;
}

}  // namespace

PhotoOutput::PhotoOutput() : queue_(dispatch::Queue::serial("plat.capture.photo")) {}

std::vector<FlashMode> PhotoOutput::supported_flash_modes() const {
  const auto video = connection(media::MediaType::video);
  if (video && video->input()->device()->has_flash())
    return {FlashMode::off, FlashMode::on, FlashMode::automatic};
  return {FlashMode::off};
}

bool PhotoOutput::is_high_resolution_capture_enabled() const {
  std::lock_guard lock(mutex_);
  return high_resolution_;
}

void PhotoOutput::set_high_resolution_capture_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  high_resolution_ = enabled;
}

void PhotoOutput::keep_frame(media::SampleBufferRef frame) {
  std::lock_guard lock(mutex_);
  last_frame_ = std::move(frame);
}

FlashMode PhotoOutput::resolved_flash_mode(FlashMode asked) const {
  const auto supported = supported_flash_modes();
  // A mode the device can't do falls back to off; automatic becomes on or off according to the
  // flash-scene value at call time.
  if (std::find(supported.begin(), supported.end(), asked) == supported.end()) return FlashMode::off;
  if (asked == FlashMode::automatic) return is_flash_scene.get() ? FlashMode::on : FlashMode::off;
  return asked;
}

void PhotoOutput::capture_photo(const PhotoSettings& settings,
                                std::weak_ptr<PhotoCaptureDelegate> delegate) {
  media::SampleBufferRef frame;
  // Without a video connection the photo has no frame and orientation 1.
  int orientation = 1;
  if (const auto video = connection(media::MediaType::video)) {
    orientation = exif_orientation(video->video_orientation(), video->is_mirrored());
    std::lock_guard lock(mutex_);
    frame = last_frame_;
  }
  ResolvedPhotoSettings resolved{settings.unique_id(), {}, resolved_flash_mode(settings.flash_mode())};
  // photo_dimensions stays empty when there is no frame or the frame has no format description.
  if (frame && frame->format_description())
    resolved.photo_dimensions = frame->format_description()->video_dimensions();
  auto self = std::static_pointer_cast<PhotoOutput>(shared_from_this());
  queue_->async([self, frame = std::move(frame), resolved, orientation,
                 delegate = std::move(delegate)] {
    // Locks the delegate again for each step, so a delegate released midway just misses the later
    // callbacks; the photo is processed either way.
    const auto step = [&](auto&& call) {
      if (auto d = delegate.lock()) call(*d);
    };
    step([&](PhotoCaptureDelegate& d) { d.will_begin_capture(*self, resolved); });
    step([&](PhotoCaptureDelegate& d) { d.will_capture_photo(*self, resolved); });
    step([&](PhotoCaptureDelegate& d) { d.did_capture_photo(*self, resolved); });
    const ProcessedPhoto processed = photo_of(frame, resolved, orientation);
    step([&](PhotoCaptureDelegate& d) {
      d.did_finish_processing_photo(*self, processed.photo, processed.error);
    });
    step([&](PhotoCaptureDelegate& d) { d.did_finish_capture(*self, resolved, processed.error); });
  });
}

}  // namespace plat::capture

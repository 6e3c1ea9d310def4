/*
 * Builds a still photo from the latest video frame. capture_photo_from_video hops to the session
 * queue, and take_photo_from_video must run there. If custom-context rendering is on, the video
 * delegate first renders the frame's pixels. The source image is the custom-context buffer when
 * one is set; otherwise it is the last frame, stamped with the engine's TIFF entries. Full and
 * ratio-cropped JPEGs are then added to an optional dictionary, which goes to the video delegate
 * on the main queue, possibly empty.
 */
#include <string>

#include <plat/imageio/jpeg.h>

#include <molk_zuzo/capture_engine/capture_engine_keys.h>
#include <molk_zuzo/engine/capture_engine.h>
#include <molk_zuzo/engine/capture_engine_photo_images.h>
#include <molk_zuzo/engine/capture_engine_photo_sample_metadata.h>

namespace molk_zuzo {

namespace {

constexpr double photo_jpeg_quality = 1.0;

// Stores the JPEG of the image and of its crop to `ratio` (the image itself without a ratio).
// Stores neither when the crop yields no picture or an encoding fails.
void store_jpegs(std::optional<plat::base::Dict>& photo, const plat::gfx::Image& image,
                 std::optional<double> ratio) {
  // With no ratio, `cropped` is a copy of the image, so both keys end up with the same picture. If
  // the crop fails, the function returns before any encoding.
  const auto cropped = ratio ? nx_cropped_image(image, *ratio) : image;
  if (!cropped) return;
  auto jpeg = plat::imageio::jpeg_data(image, photo_jpeg_quality);
  if (!jpeg) return;
  auto cropped_jpeg = plat::imageio::jpeg_data(*cropped, photo_jpeg_quality);
  if (!cropped_jpeg) return;
  // The dictionary is created only here, so it stays nullopt when the frame gave no metadata and
  // nothing was encoded.
  if (!photo) photo.emplace();
  (*photo)[std::string(CaptureEnginePhotoJPEGKey)] = std::move(jpeg.value());
  (*photo)[std::string(CaptureEnginePhotoCroppedJPEGKey)] = std::move(cropped_jpeg.value());
}

}  // namespace

void CaptureEngine::capture_photo_from_video() {
  execute_closure_async_on_session_queue_if_necessary(
      [self = shared_from_this()] { self->take_photo_from_video(); });
}

void CaptureEngine::take_photo_from_video() {
  require_session_queue("take_photo_from_video");
  // With no recording session the video delegate is not called at all.
  if (!recording_session()) return;

  auto frame = last_video_frame();
  const auto frame_pixels = frame ? frame->image_buffer() : nullptr;
  // Rendering happens only if the buffer locks. The delegate runs synchronously on this queue, so
  // the unlock follows its return.
  if (frame_pixels && video_custom_context_rendering_enabled() && frame_pixels->lock()) {
    if (auto delegate = video_delegate().lock())
      delegate->render_to_custom_context_with_image_buffer(*this, frame_pixels, session_queue_);
    frame_pixels->unlock();
  }

  std::optional<plat::base::Dict> photo;
  const auto ratio = video_configuration()->aspect_ratio().ratio();
  std::optional<plat::gfx::Image> image;
  // A custom-context buffer takes precedence over the frame. In that branch no frame metadata goes
  // into the dictionary.
  if (const auto custom = session_video_custom_context_image_buffer()) {
    if (const auto context = shared_ci_context()) image = uiimage_with_pixel_buffer(*context, custom);
  } else if (frame) {
    // The stamped frame replaces the stored last frame. The frame's own TIFF entries win the
    // merge, so a second photo from the same frame keeps the first date.
    frame = append_metadata_additions(frame, tiff_metadata());
    set_last_video_frame(frame);
    if (auto metadata = sample_buffer_metadata(frame)) {
      photo.emplace();
      (*photo)[std::string(CaptureEnginePhotoMetadataKey)] = std::move(*metadata);
    }
    // With no shared context there is no image and no JPEGs, but any metadata is still delivered.
    if (const auto context = shared_ci_context()) image = uiimage_with_sample_buffer(*context, frame);
  }
  if (image) store_jpegs(photo, *image, ratio);

  // The delegate may receive nullopt, e.g. when there was neither a frame nor a custom buffer.
  notify_on_main<CaptureEngineVideoDelegate>(
      &CaptureEngine::video_delegate,
      [photo = std::move(photo)](CaptureEngineVideoDelegate& delegate, CaptureEngine& engine) {
        delegate.did_complete_photo_capture_from_video_frame(engine, photo);
      });
}

}  // namespace molk_zuzo

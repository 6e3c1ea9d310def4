/*
 * Plays the shutter sound and asks the engine for a still taken from the video stream. When the
 * engine reports back, the JPEG is decoded from its dictionary, turned a quarter turn, mirrored
 * and handed to the face detector delegate.
 */
#include <numbers>

#include <plat/sound/system_sound.h>

#include <molk_zuzo/capture_engine/capture_engine_keys.h>
#include <molk_zuzo/controller/molkekyc.h>

#include "controller/image_rotate.h"

namespace molk_zuzo {

namespace {
constexpr plat::sound::Id camera_shutter{1108};
}

void MOLKEKYC::take_photo() {
  plat::sound::play_system(camera_shutter);
  capture_engine_->capture_photo_from_video();
}

void MOLKEKYC::did_complete_photo_capture_from_video_frame(
    CaptureEngine&, std::optional<plat::base::Dict> photo_dict) {
  // An absent or empty dictionary, a missing or non-data JPEG entry, or undecodable data each end
  // the call without a callback.
  if (!photo_dict || photo_dict->empty()) return;
  const auto entry = plat::base::lookup(*photo_dict, CaptureEnginePhotoJPEGKey);
  const auto jpeg = entry ? entry->as_data() : std::nullopt;
  if (!jpeg) return;
  const auto image = plat::gfx::Image::from_data(*jpeg);
  if (!image) return;
  if (auto delegate = face_detector_delegate().lock())
    delegate->face_detection_capture_photo(
        rotate(*image, std::numbers::pi / 2).horizontally_flipped());
}

}  // namespace molk_zuzo

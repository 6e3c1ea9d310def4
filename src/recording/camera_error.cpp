/*
 * Defines the recording errors: each named factory builds a CameraError of one Kind, and only the
 * asset-writer creation failure carries an underlying platform error. error_description turns the
 * kind into English text. to_error packs the kind into a platform error with domain
 * "MOLK_ZUZO.CameraError" and the kind's integer as its code, chaining the stored cause when there
 * is one.
 */
#include <molk_zuzo/recording/camera_error.h>

namespace molk_zuzo {

// This is the only factory that keeps a cause, and its description embeds describe() of that
// error.
CameraError CameraError::could_not_create_asset_writer(plat::base::Error error) {
  return CameraError(Kind::could_not_create_asset_writer, std::move(error));
}
CameraError CameraError::could_not_add_asset_writer_video_input() {
  return CameraError(Kind::could_not_add_asset_writer_video_input);
}
CameraError CameraError::could_not_add_asset_writer_audio_input() {
  return CameraError(Kind::could_not_add_asset_writer_audio_input);
}
CameraError CameraError::could_not_get_audio_sample_buffer_format_description() {
  return CameraError(Kind::could_not_get_audio_sample_buffer_format_description);
}
CameraError CameraError::could_not_get_stream_basic_description_of_audio_sample_buffer() {
  return CameraError(Kind::could_not_get_stream_basic_description_of_audio_sample_buffer);
}
CameraError CameraError::could_not_complete_writing_video() {
  return CameraError(Kind::could_not_complete_writing_video);
}
CameraError CameraError::could_not_apply_audio_output_settings() {
  return CameraError(Kind::could_not_apply_audio_output_settings);
}
CameraError CameraError::could_not_write_audio_data() {
  return CameraError(Kind::could_not_write_audio_data);
}
CameraError CameraError::could_not_write_video_data() {
  return CameraError(Kind::could_not_write_video_data);
}

std::optional<std::string> CameraError::error_description() const {
  switch (kind_) {
    case Kind::could_not_create_asset_writer:
      return "Could not create asset writer, error: " + plat::base::describe(error_);
    case Kind::could_not_add_asset_writer_video_input:
      return "Could not add asset writer video input";
    case Kind::could_not_add_asset_writer_audio_input:
      return "Could not add asset writer audio input";
    case Kind::could_not_get_audio_sample_buffer_format_description:
      return "Could not get current audio sample buffer format description";
    case Kind::could_not_get_stream_basic_description_of_audio_sample_buffer:
      return "Could not get stream basic description of audio sample buffer";
    case Kind::could_not_complete_writing_video:
      return "Could not complete writing the video";
    case Kind::could_not_apply_audio_output_settings:
      return "Could not apply audio output settings";
    case Kind::could_not_write_audio_data:
      return "Could not write audio data, recording aborted";
    case Kind::could_not_write_video_data:
      return "Could not write video data, recording aborted";
  }
  // Reached only for a kind value outside the listed cases; it gives empty text, not an absent
  // description.
  return std::string();
}

plat::base::Error CameraError::to_error() const {
  // The code is the enum's underlying integer, so reordering Kind changes the codes callers see.
  plat::base::Error error("MOLK_ZUZO.CameraError", static_cast<int>(kind_), description());
  // Without a stored cause the plain error is returned unchanged.
  return error_ ? error.with_underlying(*error_) : error;
}

}  // namespace molk_zuzo

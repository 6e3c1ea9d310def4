#pragma once
// Recording-layer errors offered to the host as part of the public interface, with English
// descriptions. The library raises none of them. A value type; safe to copy between threads.

#include <optional>
#include <string>
#include <utility>

#include <plat/base/error.h>

namespace molk_zuzo {

class CameraError {
 public:
  enum class Kind {
    could_not_create_asset_writer,
    could_not_add_asset_writer_video_input,
    could_not_add_asset_writer_audio_input,
    could_not_get_audio_sample_buffer_format_description,
    could_not_get_stream_basic_description_of_audio_sample_buffer,
    could_not_complete_writing_video,
    could_not_apply_audio_output_settings,
    could_not_write_audio_data,
    could_not_write_video_data,
  };

  static CameraError could_not_create_asset_writer(plat::base::Error error);
  static CameraError could_not_add_asset_writer_video_input();
  static CameraError could_not_add_asset_writer_audio_input();
  static CameraError could_not_get_audio_sample_buffer_format_description();
  static CameraError could_not_get_stream_basic_description_of_audio_sample_buffer();
  static CameraError could_not_complete_writing_video();
  static CameraError could_not_apply_audio_output_settings();
  static CameraError could_not_write_audio_data();
  static CameraError could_not_write_video_data();

  Kind kind() const { return kind_; }
  // The payload of `could_not_create_asset_writer`; none for the other kinds.
  const std::optional<plat::base::Error>& error() const { return error_; }

  // Always present. `could_not_create_asset_writer` appends the payload's text form directly
  // after "Could not create asset writer, error: ".
  std::optional<std::string> error_description() const;
  std::string description() const { return *error_description(); }

  // Domain "MOLK_ZUZO.CameraError", code = the case's position; carries the payload error.
  plat::base::Error to_error() const;

  bool operator==(const CameraError&) const = default;

 private:
  explicit CameraError(Kind kind, std::optional<plat::base::Error> error = std::nullopt)
      : kind_(kind), error_(std::move(error)) {}

  Kind kind_;
  std::optional<plat::base::Error> error_;
};

}  // namespace molk_zuzo

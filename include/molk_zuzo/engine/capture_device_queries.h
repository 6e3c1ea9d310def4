#pragma once
// The engine's queries on capture types: which camera to use at a side, which session input or
// connection carries a media type, what a device format allows, the focal length of the active
// format, and the image-picker and device-orientation forms of capture values. Pure reads of the
// capture layer; safe from any thread.
//
// A frame-rate range allows a rate r when the timescale of its minimum frame duration is at
// least r and the timescale of its maximum frame duration is at most r (durations of one tick).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <plat/capture/connection.h>
#include <plat/capture/device.h>
#include <plat/capture/session.h>
#include <plat/ui/device.h>

namespace molk_zuzo {

// The first connection with an input port of that media; none otherwise.
std::shared_ptr<plat::capture::Connection> connection_with_media_type(
    plat::media::MediaType media,
    const std::vector<std::shared_ptr<plat::capture::Connection>>& connections);
// The session's first input whose device carries that media; none otherwise.
std::shared_ptr<plat::capture::DeviceInput> device_input_with_media_type(
    plat::media::MediaType media, const plat::capture::Session& session);

// The first camera of that kind at that side; none otherwise.
plat::capture::DevicePtr capture_device_with_type(const plat::capture::DeviceType& type,
                                                  plat::capture::Position position);
plat::capture::DevicePtr wide_angle_video_device(plat::capture::Position position);
plat::capture::DevicePtr telephoto_video_device(plat::capture::Position position);
// Among the wide-angle and dual cameras at that side: the first dual camera, else the first
// camera found, else none.
plat::capture::DevicePtr primary_video_device(plat::capture::Position position);
// The platform's default camera / microphone.
plat::capture::DevicePtr video_device();
plat::capture::DevicePtr audio_device();

struct FocalLengthAndPrinciplePoint {
  float focal_length_x = 0;
  float focal_length_y = 0;
  float principle_point_x = 0;
  float principle_point_y = 0;
};
// From the presentation size of the device's active format and its horizontal field of view,
// in single precision with the constant 3.1415925. REQUIRES: the device has an active format.
FocalLengthAndPrinciplePoint focal_length_and_principle_point(const plat::capture::Device& device);

bool frame_rate_range_allows(const plat::capture::FrameRateRange& range, int32_t frame_rate);
// Over the format's ranges, the smallest minimum-frame-duration timescale that is at least
// `min_frame_rate`; 0 when no range qualifies.
int32_t max_frame_rate(const plat::capture::Format& format, int32_t min_frame_rate);
// False when the format is narrower or lower than `dimensions`; otherwise whether a range
// allows the rate.
bool is_supported(const plat::capture::Format& format, int32_t frame_rate,
                  plat::media::Dimensions dimensions);

// The image picker's camera devices.
enum class ImagePickerCameraDevice : int { rear = 0, front = 1 };
// Whether the image picker has a camera on that side (the front for `front`, the rear for every
// other side).
bool is_camera_device_position_available(plat::capture::Position position);
ImagePickerCameraDevice uikit_type(plat::capture::Position position);
// Portrait to portrait, upside down to upside down, landscape right to the device's landscape
// left and landscape left to its landscape right; any other value to unknown.
plat::ui::DeviceOrientation uikit_type(plat::capture::VideoOrientation orientation);

// Each gain raised to at least 1 and then lowered to at most the device's maximum.
plat::capture::WhiteBalanceGains normalize(plat::capture::WhiteBalanceGains gains,
                                           const plat::capture::Device& device);

// The value raised to `lower` and then lowered to `upper`.
template <typename T>
T clamped(T value, T lower, T upper) {
  return std::min(std::max(value, lower), upper);
}

}  // namespace molk_zuzo

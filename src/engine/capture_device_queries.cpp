/*
 * Stateless helpers for capture hardware. They find a connection, session input or device by media
 * type, device type and position, and derive focal lengths and principal point from a device's
 * active format. They also test frame-rate and size support of formats, map camera positions and
 * video orientations to UI types, and bound white-balance gains against a device. Each discovery
 * helper asks the platform afresh on every call.
 */
#include <molk_zuzo/engine/capture_device_queries.h>

#include <cmath>

#include <plat/capture/discovery.h>

namespace molk_zuzo {

using plat::capture::DevicePtr;
using plat::capture::DeviceType;
using plat::capture::Position;

// Returns the first connection in list order that carries `media`, or null when none does,
// including on an empty list.
std::shared_ptr<plat::capture::Connection> connection_with_media_type(
    plat::media::MediaType media,
    const std::vector<std::shared_ptr<plat::capture::Connection>>& connections) {
  for (const auto& connection : connections)
    if (connection->has_media_type(media)) return connection;
  return nullptr;
}

// Checks each input's device rather than the input itself; returns the first match in the
// session's input order, or null.
std::shared_ptr<plat::capture::DeviceInput> device_input_with_media_type(
    plat::media::MediaType media, const plat::capture::Session& session) {
  for (const auto& input : session.inputs())
    if (input->device()->has_media_type(media)) return input;
  return nullptr;
}

// Discovery for one device type at one position; when several match, the first one the platform
// lists wins.
DevicePtr capture_device_with_type(const DeviceType& type, Position position) {
  const auto found = plat::capture::discover({type}, plat::media::MediaType::video, position);
  return found.empty() ? nullptr : found.front();
}

DevicePtr wide_angle_video_device(Position position) {
  return capture_device_with_type(DeviceType::built_in_wide_angle_camera(), position);
}

DevicePtr telephoto_video_device(Position position) {
  return capture_device_with_type(DeviceType::built_in_telephoto_camera(), position);
}

// Discovers wide-angle and dual cameras together, then prefers any dual camera, whatever its place
// in the list. Otherwise the first result is used, and null when nothing was found.
DevicePtr primary_video_device(Position position) {
  const auto found = plat::capture::discover(
      {DeviceType::built_in_wide_angle_camera(), DeviceType::built_in_dual_camera()},
      plat::media::MediaType::video, position);
  for (const auto& device : found)
    if (device->type() == DeviceType::built_in_dual_camera()) return device;
  return found.empty() ? nullptr : found.front();
}

DevicePtr video_device() { return plat::capture::default_device(plat::media::MediaType::video); }
DevicePtr audio_device() { return plat::capture::default_device(plat::media::MediaType::audio); }

// Principal point is the frame centre. The horizontal focal length comes from the format's field
// of view in degrees, turned into radians. For example, 1920x1080 with 60 degrees gives fx = 1920
// / (2 * tan 30°) ≈ 1663. The vertical angle is scaled by height over width: 60 * 1080 / 1920 =
// 33.75 degrees, so fy = 1080 / (2 * tan 16.875°) ≈ 1780.
FocalLengthAndPrinciplePoint focal_length_and_principle_point(const plat::capture::Device& device) {
  constexpr float pi = 3.1415925f;
  const auto format = *device.active_format();
  // Dimensions as presented, not as stored, so width and height follow the format description's
  // presentation rules.
  const auto size = format.description()->presentation_dimensions(true, true);
  const float w = static_cast<float>(size.width);
  const float h = static_cast<float>(size.height);
  FocalLengthAndPrinciplePoint result;
  result.principle_point_x = w * 0.5f;
  result.principle_point_y = h * 0.5f;
  const float fov = format.field_of_view;
  result.focal_length_x = std::fabs(w / (2.0f * std::tan(fov / 180.0f * pi * 0.5f)));
  result.focal_length_y = std::fabs(
      h / (2.0f * std::tan((fov / result.principle_point_x * result.principle_point_y) / 180.0f *
                           pi * 0.5f)));
  return result;
}

// Compares the frame rate with the timescales of the range's shortest and longest frame durations:
// the rate passes when it is at most the first and at least the second.
bool frame_rate_range_allows(const plat::capture::FrameRateRange& range, int32_t frame_rate) {
  return range.min_frame_duration.timescale >= frame_rate &&
         range.max_frame_duration.timescale <= frame_rate;
}

// Picks the smallest minimum-duration timescale that is still at least `min_frame_rate`. For
// example, ranges at 30, 60 and 120 with a minimum of 50 give 60. Returns 0 when no range
// qualifies or the format has none.
int32_t max_frame_rate(const plat::capture::Format& format, int32_t min_frame_rate) {
  int32_t best = 0;
  for (const auto& range : format.frame_rate_ranges) {
    const int32_t rate = range.min_frame_duration.timescale;
    if (rate >= min_frame_rate && (best == 0 || rate < best)) best = rate;
  }
  return best;
}

// A format qualifies only when it is at least as wide and as tall as `dimensions` and some
// frame-rate range allows `frame_rate`.
bool is_supported(const plat::capture::Format& format, int32_t frame_rate,
                  plat::media::Dimensions dimensions) {
  if (format.dimensions.width < dimensions.width || format.dimensions.height < dimensions.height)
    return false;
  for (const auto& range : format.frame_rate_ranges)
    if (frame_rate_range_allows(range, frame_rate)) return true;
  return false;
}

bool is_camera_device_position_available(Position position) {
  return plat::capture::is_camera_available(position);
}

// Only the front position maps to front; back and any other position map to rear.
ImagePickerCameraDevice uikit_type(Position position) {
  return position == Position::front ? ImagePickerCameraDevice::front
                                     : ImagePickerCameraDevice::rear;
}

// The landscape cases cross over: the video orientation landscape_right is the device orientation
// landscape_left, and the reverse. Any value outside the four cases gives unknown.
plat::ui::DeviceOrientation uikit_type(plat::capture::VideoOrientation orientation) {
  using plat::capture::VideoOrientation;
  using plat::ui::DeviceOrientation;
  switch (orientation) {
    case VideoOrientation::portrait:
      return DeviceOrientation::portrait;
    case VideoOrientation::portrait_upside_down:
      return DeviceOrientation::portrait_upside_down;
    case VideoOrientation::landscape_right:
      return DeviceOrientation::landscape_left;
    case VideoOrientation::landscape_left:
      return DeviceOrientation::landscape_right;
  }
  return DeviceOrientation::unknown;
}

// Each channel goes through clamped with the limits 1 and the device's maximum white-balance gain,
// one channel at a time.
plat::capture::WhiteBalanceGains normalize(plat::capture::WhiteBalanceGains gains,
                                           const plat::capture::Device& device) {
  const float max = device.max_white_balance_gain();
  return {clamped(gains.red, 1.0f, max), clamped(gains.green, 1.0f, max),
          clamped(gains.blue, 1.0f, max)};
}

}  // namespace molk_zuzo

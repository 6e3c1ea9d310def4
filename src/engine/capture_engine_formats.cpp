/*
 * Chooses frame rates and formats for the current camera. Each setter hands a closure to
 * execute_closure_async_on_session_queue_if_necessary, capturing a shared pointer to the engine so
 * the engine outlives the work. Inside, the closure locks the device for configuration, writes the
 * format and frame durations, and unlocks. A missing device, an unsupported request or a failed
 * lock changes nothing, and only the last two are logged. Only update_device_format tells the
 * device delegate which format it chose.
 */
#include <string>

#include <plat/log/log.h>

#include <molk_zuzo/engine/capture_device_queries.h>
#include <molk_zuzo/engine/capture_engine.h>

namespace molk_zuzo {

namespace {

using plat::capture::Format;
using plat::media::Time;

// The chosen format stays unless `candidate` is smaller both ways, or of the same size with a
// frame-rate range ending closer above `frame_rate`.
bool displaces(const Format& candidate, const Format& chosen, int32_t frame_rate) {
  // With 1920x1080 chosen, a 1280x720 candidate displaces it, but 1920x720 (smaller in one
  // dimension only) does not. At equal size, the lower max_frame_rate value for the requested rate
  // wins.
  const auto c = candidate.dimensions, k = chosen.dimensions;
  if (c.width < k.width && c.height < k.height) return true;
  if (c.width == k.width && c.height == k.height)
    return max_frame_rate(candidate, frame_rate) < max_frame_rate(chosen, frame_rate);
  return false;
}

}  // namespace

// Reads the timescale of the active maximum frame duration, so Time::make(1, 30) gives 30. It
// returns 0 with no session or no video input, and it looks at the session's video input rather
// than current_device().
int32_t CaptureEngine::frame_rate() const {
  const auto session = capture_session();
  if (!session) return 0;
  const auto input = device_input_with_media_type(plat::media::MediaType::video, *session);
  return input ? input->device()->active_max_frame_duration().timescale : 0;
}

void CaptureEngine::set_frame_rate(int32_t frame_rate) {
  execute_closure_async_on_session_queue_if_necessary([self = shared_from_this(), frame_rate] {
    const auto device = self->current_device();
    if (!device) return;
    const auto format = device->active_format();
    if (!format || !is_supported(*format, frame_rate, {0, 0})) {
      plat::log::print("unsupported frame rate for current device format config, " +
                       std::to_string(frame_rate) + " fps");
      return;
    }
    if (!device->lock_for_configuration()) {
      plat::log::print("CaptureEngine, frame rate failed to lock device for configuration");
      return;
    }
    // Setting both the minimum and maximum duration to 1/frame_rate pins the rate, so 30 gives
    // exactly 1/30 s per frame.
    device->set_active_max_frame_duration(Time::make(1, frame_rate));
    device->set_active_min_frame_duration(Time::make(1, frame_rate));
    device->unlock_for_configuration();
  });
}

void CaptureEngine::update_device_format(int32_t frame_rate, plat::media::Dimensions dimensions) {
  execute_closure_async_on_session_queue_if_necessary([self = shared_from_this(), frame_rate,
                                                        dimensions] {
    const auto device = self->current_device();
    if (!device) return;
    const Format* chosen = nullptr;
    for (const auto& format : device->formats()) {
      if (!is_supported(format, frame_rate, dimensions)) continue;
      // The first supported format is taken, and a later one replaces it only when displaces says
      // so. Otherwise the earlier format stays.
      if (!chosen || displaces(format, *chosen, frame_rate)) chosen = &format;
    }
    // When no format supports both the rate and the dimensions, the device is left untouched.
    if (!chosen) {
      plat::log::print(
          "CaptureEngine, could not find a current device format matching the requirements");
      return;
    }
    if (!device->lock_for_configuration()) {
      plat::log::print("CaptureEngine, active device format failed to lock device for configuration");
      return;
    }
    device->set_active_format(*chosen);
    device->set_active_max_frame_duration(Time::make(1, frame_rate));
    device->set_active_min_frame_duration(Time::make(1, frame_rate));
    device->unlock_for_configuration();
    self->notify_on_main<CaptureEngineDeviceDelegate>(
        &CaptureEngine::device_delegate,
        [format = *chosen](CaptureEngineDeviceDelegate& delegate, CaptureEngine& engine) {
          delegate.did_change_device_format(engine, format);
        });
  });
}

// Picks the frame-rate range with the largest maximum across all formats. Because the comparison
// is strict, the first of equal maxima is kept, and a range whose maximum is 0 or below is never
// chosen.
void CaptureEngine::configure_device_for_highest_frame_rate() {
  execute_closure_async_on_session_queue_if_necessary([self = shared_from_this()] {
    const auto device = self->current_device();
    if (!device) return;
    const Format* chosen_format = nullptr;
    const plat::capture::FrameRateRange* chosen_range = nullptr;
    for (const auto& format : device->formats()) {
      for (const auto& range : format.frame_rate_ranges) {
        if (range.max_frame_rate > (chosen_range ? chosen_range->max_frame_rate : 0)) {
          chosen_format = &format;
          chosen_range = &range;
        }
      }
    }
    if (!chosen_range) return;
    if (!device->lock_for_configuration()) {
      plat::log::print("CaptureEngine, failed to lock device on the highest frame rate");
      return;
    }
    device->set_active_format(*chosen_format);
    // Both durations are set to the range's minimum frame duration, which runs the device at that
    // range's top rate.
    device->set_active_min_frame_duration(chosen_range->min_frame_duration);
    device->set_active_max_frame_duration(chosen_range->min_frame_duration);
    device->unlock_for_configuration();
  });
}

}  // namespace molk_zuzo

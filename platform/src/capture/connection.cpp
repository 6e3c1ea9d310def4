/*
 * Holds the settings of one link from a device input to an output, each read and written under one
 * mutex so any thread may use them. Whether orientation, mirroring or stabilization are supported
 * depends on the input's ports and on the device's capability flags.
 */
#include <plat/capture/connection.h>

namespace plat::capture {

// A link that feeds a preview starts in portrait; any other link starts in landscape_right.
Connection::Connection(std::shared_ptr<DeviceInput> input, bool feeds_preview)
    : input_(std::move(input)),
      feeds_preview_(feeds_preview),
      orientation_(feeds_preview ? VideoOrientation::portrait
                                 : VideoOrientation::landscape_right) {}

// True when any port of the input carries the given media type; an input with no ports gives
// false.
bool Connection::has_media_type(media::MediaType media) const {
  for (const auto& port : input_ports())
    if (port->media_type() == media) return true;
  return false;
}

bool Connection::is_enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}
void Connection::set_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_ = enabled;
}

bool Connection::supports_orientation() const { return has_media_type(media::MediaType::video); }
VideoOrientation Connection::video_orientation() const {
  std::lock_guard lock(mutex_);
  return orientation_;
}
void Connection::set_video_orientation(VideoOrientation orientation) {
  std::lock_guard lock(mutex_);
  orientation_ = orientation;
}

bool Connection::supports_mirroring() const {
  return has_media_type(media::MediaType::video) &&
         input_->device()->spec().capabilities.mirroring;
}
bool Connection::automatically_adjusts_mirroring() const {
  std::lock_guard lock(mutex_);
  return automatic_mirroring_;
}
void Connection::set_automatically_adjusts_mirroring(bool automatic) {
  std::lock_guard lock(mutex_);
  automatic_mirroring_ = automatic;
}
bool Connection::is_mirrored() const {
  std::lock_guard lock(mutex_);
  // With automatic mirroring on, the stored flag is ignored: only a preview link from a
  // front-position device reports mirrored.
  if (automatic_mirroring_)
    return feeds_preview_ && input_->device()->position() == Position::front;
  return mirrored_;
}
void Connection::set_mirrored(bool mirrored) {
  std::lock_guard lock(mutex_);
  // Ignored while automatic mirroring is on, so the stored value stays as it was and applies again
  // once automatic is turned off.
  if (!automatic_mirroring_) mirrored_ = mirrored;
}

bool Connection::supports_stabilization() const {
  return has_media_type(media::MediaType::video) &&
         input_->device()->spec().capabilities.stabilization;
}
Stabilization Connection::preferred_stabilization() const {
  std::lock_guard lock(mutex_);
  return preferred_stabilization_;
}
void Connection::set_preferred_stabilization(Stabilization mode) {
  std::lock_guard lock(mutex_);
  preferred_stabilization_ = mode;
}
Stabilization Connection::active_stabilization() const {
  // Reports off when the link has no video or the device lacks stabilization, whatever mode was
  // preferred.
  return supports_stabilization() ? preferred_stabilization() : Stabilization::off;
}

}  // namespace plat::capture

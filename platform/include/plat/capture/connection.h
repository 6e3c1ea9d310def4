#pragma once
// A connection between a device input's port and an output or the preview layer. The session
// forms it when both ends are present and drops it with either. Its settings take effect on the
// next frame: a disabled connection delivers nothing, and the video data output mirrors its
// frames while the connection is mirrored. The orientation is kept for the record: data-output
// frames stay as the sensor delivers them (landscape right, the default of data connections),
// while the preview layer's connection (portrait by default) turns the preview's geometry.
//
// Mirroring: with automatic adjustment on (the default) the connection is mirrored exactly when
// it feeds the preview layer from a front camera; `set_mirrored` takes effect only with automatic
// adjustment off. Stabilization: the preferred mode becomes active when the device supports
// stabilization, else it stays off. Thread-safe.

#include <memory>
#include <mutex>
#include <vector>

#include <plat/capture/control_modes.h>
#include <plat/capture/device_input.h>
#include <plat/capture/preview_layer.h>

namespace plat::capture {

class Connection {
 public:
  Connection(std::shared_ptr<DeviceInput> input, bool feeds_preview);

  const std::shared_ptr<DeviceInput>& input() const { return input_; }
  const std::vector<std::shared_ptr<InputPort>>& input_ports() const { return input_->ports(); }
  bool has_media_type(media::MediaType media) const;

  bool is_enabled() const;
  void set_enabled(bool enabled);

  bool supports_orientation() const;
  VideoOrientation video_orientation() const;
  void set_video_orientation(VideoOrientation orientation);

  bool supports_mirroring() const;
  bool automatically_adjusts_mirroring() const;
  void set_automatically_adjusts_mirroring(bool automatic);
  bool is_mirrored() const;
  void set_mirrored(bool mirrored);

  bool supports_stabilization() const;
  Stabilization preferred_stabilization() const;
  void set_preferred_stabilization(Stabilization mode);
  Stabilization active_stabilization() const;

 private:
  const std::shared_ptr<DeviceInput> input_;
  const bool feeds_preview_;
  mutable std::mutex mutex_;
  bool enabled_ = true;
  VideoOrientation orientation_;
  bool automatic_mirroring_ = true;
  bool mirrored_ = false;
  Stabilization preferred_stabilization_ = Stabilization::off;
};

}  // namespace plat::capture

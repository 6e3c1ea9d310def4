#pragma once
// The description of one capture device in the device registry (see sim.h): identity, kind,
// side, formats, capabilities, control limits, adjustment settle times, how its frames are emitted and the source behind
// it. A value type; safe to copy between threads.

#include <string>
#include <vector>

#include <plat/capture/control_modes.h>
#include <plat/capture/device_type.h>
#include <plat/capture/format.h>
#include <plat/capture/position.h>
#include <plat/capture/sources.h>
#include <plat/media/media_type.h>

namespace plat::capture {

struct Capabilities {
  std::vector<FocusMode> focus_modes{FocusMode::locked, FocusMode::auto_focus,
                                     FocusMode::continuous_auto_focus};
  std::vector<ExposureMode> exposure_modes{ExposureMode::locked, ExposureMode::auto_expose,
                                           ExposureMode::continuous_auto_exposure,
                                           ExposureMode::custom};
  std::vector<WhiteBalanceMode> white_balance_modes{
      WhiteBalanceMode::locked, WhiteBalanceMode::auto_white_balance,
      WhiteBalanceMode::continuous_auto_white_balance};
  bool focus_point = true;
  bool exposure_point = true;
  bool smooth_auto_focus = true;
  bool low_light_boost = false;
  bool flash = false;
  bool torch = false;
  bool stabilization = true;
  bool mirroring = true;
};

// How long each automatic adjustment runs before it settles, in seconds of media time.
struct SettleTimes {
  double focus = 0.3;
  double exposure = 0.3;
  double white_balance = 0.3;
};

// Frames of a paced device come on the media clock at the active frame rate; those of a manual
// one only on `sim::emit` (deterministic tests).
enum class Emission { paced, manual };

struct DeviceSpec {
  std::string unique_id;
  std::string name;
  DeviceType type = DeviceType::built_in_wide_angle_camera();
  Position position = Position::back;
  media::MediaType media = media::MediaType::video;
  std::vector<Format> formats;
  Capabilities capabilities;
  float min_target_bias = -8;
  float max_target_bias = 8;
  float max_white_balance_gain = 4;
  SettleTimes settle;
  Emission emission = Emission::paced;
  // Exactly one, by media: the camera's or the microphone's source.
  VideoSourceFactory video_source;
  AudioSourceFactory audio_source;

  // A camera with the default formats 640x480, 1280x720 and 1920x1080.
  static DeviceSpec camera(std::string unique_id, Position position, VideoSourceFactory source,
                           DeviceType type = DeviceType::built_in_wide_angle_camera());
  static DeviceSpec microphone(std::string unique_id, AudioSourceFactory source);
};

}  // namespace plat::capture

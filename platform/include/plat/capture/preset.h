#pragma once
// A capture-session preset: the quality level or frame size a session is set up for. Named by
// text so that any preset a host passes is representable. A value type; safe to use from any
// thread.
//
// Sizes of the named presets: hd1280x720 1280 x 720, hd1920x1080 1920 x 1080, hd4k3840x2160
// 3840 x 2160, vga640x480 640 x 480, cif352x288 352 x 288, iframe960x540 960 x 540,
// iframe1280x720 1280 x 720; high: the device's largest 16:9 format up to 1920 x 1080;
// medium 480 x 360; low 192 x 144; photo: the device's largest format; input_priority: the
// device's active format is kept.

#include <string>
#include <utility>

namespace plat::capture {

class Preset {
 public:
  explicit Preset(std::string name) : name_(std::move(name)) {}

  static Preset high() { return Preset("high"); }
  static Preset medium() { return Preset("medium"); }
  static Preset low() { return Preset("low"); }
  static Preset photo() { return Preset("photo"); }
  static Preset input_priority() { return Preset("inputPriority"); }
  static Preset hd1280x720() { return Preset("1280x720"); }
  static Preset hd1920x1080() { return Preset("1920x1080"); }
  static Preset hd4k3840x2160() { return Preset("3840x2160"); }
  static Preset vga640x480() { return Preset("640x480"); }
  static Preset cif352x288() { return Preset("352x288"); }
  static Preset iframe960x540() { return Preset("iFrame960x540"); }
  static Preset iframe1280x720() { return Preset("iFrame1280x720"); }

  const std::string& name() const { return name_; }
  bool operator==(const Preset&) const = default;

 private:
  std::string name_;
};

}  // namespace plat::capture

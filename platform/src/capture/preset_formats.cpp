/*
 * Scans the camera's formats once per preset; the returned fit tells a preset that keeps the
 * active format apart from one that no format matches.
 */
#include "capture/preset_formats.h"

#include <map>
#include <string>

namespace plat::capture::detail {

namespace {

// Built once on first use; hd1280x720 and iframe1280x720 map to the same size, so both pick the
// same format.
const std::map<std::string, media::Dimensions>& fixed_sizes() {
  static const std::map<std::string, media::Dimensions> sizes{
      {Preset::hd1280x720().name(), {1280, 720}},
      {Preset::hd1920x1080().name(), {1920, 1080}},
      {Preset::hd4k3840x2160().name(), {3840, 2160}},
      {Preset::vga640x480().name(), {640, 480}},
      {Preset::cif352x288().name(), {352, 288}},
      {Preset::iframe960x540().name(), {960, 540}},
      {Preset::iframe1280x720().name(), {1280, 720}},
      {Preset::medium().name(), {480, 360}},
      {Preset::low().name(), {192, 144}},
  };
  return sizes;
}

int64_t area(const Format& format) {
  // 64-bit product, so large dimensions can't overflow int.
  return static_cast<int64_t>(format.dimensions.width) * format.dimensions.height;
}

}  // namespace

PresetChoice format_for_preset(const Device& camera, const Preset& preset) {
  const auto& formats = camera.formats();
  if (preset == Preset::input_priority()) return {PresetFit::keeps_active_format, std::nullopt};
  const Format* chosen = nullptr;
  if (preset == Preset::high()) {
    for (const auto& format : formats) {
      const auto d = format.dimensions;
      // Exact 16:9 by cross-multiplying: 1280x720 gives 11520 on both sides, while 640x480 gives
      // 5760 against 7680.
      const bool widescreen = static_cast<int64_t>(d.width) * 9 == static_cast<int64_t>(d.height) * 16;
      if (widescreen && d.width <= 1920 && d.height <= 1080 && (!chosen || area(format) > area(*chosen)))
        chosen = &format;
    }
    // With no widescreen format within 1920x1080, falls back to the first format listed.
    if (!chosen && !formats.empty()) chosen = &formats.front();
  } else if (preset == Preset::photo()) {
    for (const auto& format : formats)
      if (!chosen || area(format) > area(*chosen)) chosen = &format;
  } else if (auto size = fixed_sizes().find(preset.name()); size != fixed_sizes().end()) {
    for (const auto& format : formats)
      if (format.dimensions == size->second) {
        chosen = &format;
        break;
      }
  }
  // Also reached for an unknown preset name and for an empty format list.
  if (!chosen) return {PresetFit::no_format, std::nullopt};
  return {PresetFit::format, *chosen};
}

}  // namespace plat::capture::detail

#pragma once
// Which camera format a session preset asks for. Pure; safe from any thread.
//
// Fixed-size presets ask for the first format of their size (1280x720, 1920x1080, 3840x2160,
// 640x480, 352x288, iFrame960x540, iFrame1280x720, medium 480x360, low 192x144); `high` for the
// largest 16:9 format up to 1920x1080, else the first format; `photo` for the largest format;
// `input_priority` for none (the active format stays).

#include <optional>

#include <plat/capture/device.h>
#include <plat/capture/preset.h>

namespace plat::capture::detail {

enum class PresetFit { keeps_active_format, format, no_format };

struct PresetChoice {
  PresetFit fit = PresetFit::no_format;
  std::optional<Format> format;
};

PresetChoice format_for_preset(const Device& camera, const Preset& preset);

}  // namespace plat::capture::detail

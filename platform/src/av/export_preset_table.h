#pragma once
// What each export preset does: the box a picture is fitted into and the video bit rate.

#include <optional>
#include <string>

namespace plat::av {

struct PresetRule {
  bool passthrough = false;
  // Long and short side of the box; 0 keeps the picture's size.
  int long_side = 0;
  int short_side = 0;
  int64_t bit_rate = 0;
};

std::optional<PresetRule> preset_rule(const std::string& name);

struct PictureSize {
  int width = 0;
  int height = 0;
};

// The picture fitted into the rule's box in its own orientation: aspect kept, never enlarged,
// each side rounded down to an even number.
PictureSize fitted_size(double width, double height, const PresetRule& rule);

}  // namespace plat::av

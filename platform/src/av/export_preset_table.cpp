/*
 * Maps preset names to fitting rules and fits picture sizes into a rule's box.
 */
#include "av/export_preset_table.h"

#include <algorithm>
#include <cmath>

namespace plat::av {

std::optional<PresetRule> preset_rule(const std::string& name) {
  struct Entry {
    const char* name;
    PresetRule rule;
  };
  static const Entry table[] = {
      {"640x480", {false, 640, 480, 1'500'000}},
      {"960x540", {false, 960, 540, 2'500'000}},
      {"1280x720", {false, 1280, 720, 5'000'000}},
      {"1920x1080", {false, 1920, 1080, 10'000'000}},
      {"HighestQuality", {false, 0, 0, 10'000'000}},
      {"MediumQuality", {false, 640, 480, 1'500'000}},
      {"LowQuality", {false, 320, 240, 500'000}},
      {"Passthrough", {true, 0, 0, 0}},
  };
  for (const Entry& e : table) {
    if (name == e.name) return e.rule;
  }
  return std::nullopt;
}

PictureSize fitted_size(double width, double height, const PresetRule& rule) {
  double scale = 1;
  if (rule.long_side > 0) {
    const bool portrait = height > width;
    const double box_w = portrait ? rule.short_side : rule.long_side;
    const double box_h = portrait ? rule.long_side : rule.short_side;
    // The box is turned to match the picture and the scale is capped at 1; e.g. 1920x1080 into the
    // 1280x720 box gives 2/3, so 1280x720, while a square picture takes the landscape box.
    scale = std::min({1.0, box_w / width, box_h / height});
  }
  // The epsilon absorbs float error just below a whole number, and & ~1 rounds down to even, with
  // 2 as the smallest side; e.g. 721.5 becomes 720.
  const auto even = [](double v) { return std::max(2, static_cast<int>(std::floor(v + 1e-9)) & ~1); };
  return {even(width * scale), even(height * scale)};
}

}  // namespace plat::av

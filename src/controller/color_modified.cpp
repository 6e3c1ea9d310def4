#include "controller/color_modified.h"

#include <algorithm>

namespace molk_zuzo {

std::optional<plat::gfx::Color> get_modified(const plat::gfx::Color& color, double by_percentage) {
  const auto rgb = color.rgb_components();
  if (!rgb) return std::nullopt;
  // The percentage becomes an amount on the 0 to 1 scale: 20 adds 0.2, so a red of 0.9 is capped
  // at 1.0.
  const double add = by_percentage / 100;
  return plat::gfx::Color::display_p3(std::min(rgb->red + add, 1.0), std::min(rgb->green + add, 1.0),
                                      std::min(rgb->blue + add, 1.0), 1.0);
}

}  // namespace molk_zuzo

/*
 * Builds colours as four components with a colour space and a pattern flag. Named colours are
 * sRGB, given either as unit components or as 0 to 255 bytes. A pattern colour hides its
 * components and space from callers.
 */
#include <plat/gfx/color.h>

namespace plat::gfx {
namespace {

// Scales bytes to the 0 to 1 range; for example, bytes(255, 59, 48) gives about (1, 0.231, 0.188).
Color bytes(int r, int g, int b) { return Color::srgb(r / 255.0, g / 255.0, b / 255.0); }

}  // namespace

Color Color::srgb(double red, double green, double blue, double alpha) {
  return Color({red, green, blue, alpha}, ColorSpace::srgb, false);
}

Color Color::display_p3(double red, double green, double blue, double alpha) {
  return Color({red, green, blue, alpha}, ColorSpace::display_p3, false);
}

// The stored black is never reported for a pattern, since rgb_components and space both return
// none for it.
Color Color::pattern() { return Color({0, 0, 0, 1}, ColorSpace::srgb, true); }

Color Color::red() { return srgb(1, 0, 0); }
Color Color::green() { return srgb(0, 1, 0); }
Color Color::orange() { return srgb(1, 0.5, 0); }
Color Color::blue() { return srgb(0, 0, 1); }
Color Color::purple() { return srgb(0.5, 0, 0.5); }
Color Color::magenta() { return srgb(1, 0, 1); }
Color Color::yellow() { return srgb(1, 1, 0); }
Color Color::cyan() { return srgb(0, 1, 1); }
Color Color::brown() { return srgb(0.6, 0.4, 0.2); }
Color Color::black() { return srgb(0, 0, 0); }
Color Color::white() { return srgb(1, 1, 1); }
Color Color::clear() { return srgb(0, 0, 0, 0); }

Color Color::system_red() { return bytes(255, 59, 48); }
Color Color::system_green() { return bytes(52, 199, 89); }
Color Color::system_orange() { return bytes(255, 149, 0); }
Color Color::system_blue() { return bytes(0, 122, 255); }
Color Color::system_purple() { return bytes(175, 82, 222); }
Color Color::system_yellow() { return bytes(255, 204, 0); }

// Keeps the space and pattern flag and changes only alpha, with no range check.
Color Color::with_alpha(double alpha) const {
  Color out = *this;
  out.rgba_.alpha = alpha;
  return out;
}

std::optional<Rgba> Color::rgb_components() const {
  if (pattern_) return std::nullopt;
  return rgba_;
}

std::optional<ColorSpace> Color::space() const {
  if (pattern_) return std::nullopt;
  return space_;
}

}  // namespace plat::gfx

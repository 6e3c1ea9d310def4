#pragma once
// Colours: components as given plus a colour-space tag, or a pattern without components. No
// colour management: only debug drawing and tests read them. Plain copyable values.

#include <optional>

namespace plat::gfx {

enum class ColorSpace { device_rgb, srgb, display_p3 };

struct Rgba {
  double red = 0, green = 0, blue = 0, alpha = 1;
  bool operator==(const Rgba&) const = default;
};

class Color {
 public:
  // The plain named colours, sRGB.
  static Color red();      // 1, 0, 0
  static Color green();    // 0, 1, 0
  static Color orange();   // 1, 0.5, 0
  static Color blue();     // 0, 0, 1
  static Color purple();   // 0.5, 0, 0.5
  static Color magenta();  // 1, 0, 1
  static Color yellow();   // 1, 1, 0
  static Color cyan();     // 0, 1, 1
  static Color brown();    // 0.6, 0.4, 0.2
  static Color black();
  static Color white();
  static Color clear();    // black at alpha 0
  // The adaptive system tints as shown in light mode, sRGB.
  static Color system_red();
  static Color system_green();
  static Color system_orange();
  static Color system_blue();
  static Color system_purple();
  static Color system_yellow();

  static Color srgb(double red, double green, double blue, double alpha = 1);
  static Color display_p3(double red, double green, double blue, double alpha = 1);
  // A colour drawn from a pattern image: it has an alpha but no RGB components.
  static Color pattern();

  // The same colour with another alpha.
  Color with_alpha(double alpha) const;
  // Red, green, blue and alpha in the colour's own space; none for a pattern.
  std::optional<Rgba> rgb_components() const;
  double alpha() const { return rgba_.alpha; }
  // None for a pattern.
  std::optional<ColorSpace> space() const;

  bool operator==(const Color&) const = default;

 private:
  Color(Rgba rgba, ColorSpace space, bool pattern) : rgba_(rgba), space_(space), pattern_(pattern) {}

  Rgba rgba_;
  ColorSpace space_;
  bool pattern_;
};

}  // namespace plat::gfx

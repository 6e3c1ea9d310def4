#pragma once
// Modes and values of a camera's controls: focus, exposure, white balance, torch and
// stabilization. Raw values as the platform numbers them. Plain values; safe to use from any
// thread.

namespace plat::capture {

enum class FocusMode : int { locked = 0, auto_focus = 1, continuous_auto_focus = 2 };
enum class ExposureMode : int {
  locked = 0,
  auto_expose = 1,
  continuous_auto_exposure = 2,
  custom = 3
};
enum class WhiteBalanceMode : int {
  locked = 0,
  auto_white_balance = 1,
  continuous_auto_white_balance = 2
};
enum class TorchMode : int { off = 0, on = 1, automatic = 2 };
enum class Stabilization : int { off = 0, standard = 1, cinematic = 2, automatic = -1 };

// Gains of the red, green and blue channels, each 1 or more.
struct WhiteBalanceGains {
  float red = 1;
  float green = 1;
  float blue = 1;
  bool operator==(const WhiteBalanceGains&) const = default;
};

}  // namespace plat::capture

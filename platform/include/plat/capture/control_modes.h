#pragma once
// Modes and values of a camera's controls: focus, exposure, white balance, torch and
// stabilization, and the three automatic adjustments a camera makes. Raw values as the platform numbers them. Plain values; safe to use from any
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

// A white point as colour temperature in kelvin and green-magenta tint.
struct TemperatureTint {
  float temperature = 0;
  float tint = 0;
  bool operator==(const TemperatureTint&) const = default;
};

// The automatic adjustments a camera runs on its own: each sets its "adjusting" flag while it
// runs.
enum class Adjustment { focus, exposure, white_balance };

}  // namespace plat::capture

#pragma once
// The application: its interface (status-bar) orientation and whether it is in the background.
// Simulated: both change only through ui::sim (portrait, active by default). The interface
// orientation is readable from any thread without waiting for the main queue (an atomic
// snapshot), unlike the platform's main-thread-only property.

#include <atomic>

#include <plat/notify/name.h>

namespace plat::ui {

// The platform's values: the two landscape kinds are numbered the other way round from the
// device orientation's (the interface turns against the device).
enum class InterfaceOrientation : int {
  unknown = 0,
  portrait = 1,
  portrait_upside_down = 2,
  landscape_left = 4,
  landscape_right = 3,
};

enum class ApplicationState { active, inactive, background };

// Posted on the main thread; sender: &Application::shared().
inline constexpr notify::Name application_did_enter_background{"ApplicationDidEnterBackground"};
inline constexpr notify::Name application_will_enter_foreground{"ApplicationWillEnterForeground"};

class Application {
 public:
  static Application& shared();

  InterfaceOrientation interface_orientation() const;
  ApplicationState state() const;

  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

 private:
  Application() = default;
  friend struct ApplicationAccess;

  std::atomic<InterfaceOrientation> interface_orientation_{InterfaceOrientation::portrait};
  std::atomic<ApplicationState> state_{ApplicationState::active};
};

}  // namespace plat::ui

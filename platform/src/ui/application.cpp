/*
 * Gives the process-wide Application, created once and never deleted; its orientation and state
 * are read with atomic loads.
 */
#include <plat/ui/application.h>

namespace plat::ui {

Application& Application::shared() {
  static Application& application = *new Application;
  return application;
}

InterfaceOrientation Application::interface_orientation() const { return interface_orientation_.load(); }

ApplicationState Application::state() const { return state_.load(); }

}  // namespace plat::ui

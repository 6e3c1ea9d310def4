#pragma once
// Test controls of the interface area. Thread-safe unless stated.

#include <string>

#include <plat/geo/point.h>
#include <plat/ui/application.h>
#include <plat/ui/device.h>

namespace plat::ui {
class View;
}

namespace plat::ui::sim {

// A tap (`taps` taps at one place) at `point` in `view`'s coordinates, delivered on the main
// queue with `async`: the view tree under `view` is hit-tested there and the tap offered to the
// recognizers (see tap_recognizer.h). Nothing happens when the point misses or `view` is gone.
// REQUIRES: `view` is held by a std::shared_ptr.
void tap(View& view, geo::Point point, int taps = 1);

// Sets the physical orientation and posts `device_orientation_did_change` on the calling thread
// when it changed.
void set_device_orientation(DeviceOrientation orientation);
void set_interface_orientation(InterfaceOrientation orientation);
// The application state changes and its notice is posted on the main thread: at once when
// called there, else queued on the main queue.
void enter_background();
void enter_foreground();
void set_localized_model(std::string model);

// Orientations, state and model back to their defaults.
void reset();

}  // namespace plat::ui::sim

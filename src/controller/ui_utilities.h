#pragma once
// UIUtilities: the image orientation the face detector needs for a camera frame, the debug
// overlay both detectors draw into, the debug rectangle they draw, and the clearing of the
// overlay. Used only through its
// static members; it holds nothing.
//
// Threads: `image_orientation` is called on the frame path's background queue and never waits
// for the main queue (it reads the device and interface orientations, which any thread may
// read). `make_annotation_overlay`, `add_rectangle` and `remove_annotations` work on views: main
// queue only.

#include <memory>

#include <plat/capture/position.h>
#include <plat/geo/rect.h>
#include <plat/gfx/color.h>
#include <plat/gfx/orientation.h>
#include <plat/ui/device.h>
#include <plat/ui/view.h>

namespace molk_zuzo {

class UIUtilities {
 public:
  UIUtilities() = delete;

  // How a frame of the camera at `from_device_position` must be turned to be upright, from the
  // device's physical orientation (the interface orientation when that is unknown, face up or
  // face down). Any position other than front counts as the back camera.
  static plat::gfx::Orientation image_orientation(plat::capture::Position from_device_position);

  // A detector's debug overlay: a transparent view with a zero frame, the translation of its
  // autoresizing mask switched off, and user interaction off: it only draws, so taps pass through
  // it (and its drawings) to the tap-to-focus view below.
  static std::shared_ptr<plat::ui::View> make_annotation_overlay();

  // Adds to `to` a view with frame `rect`: corner radius 10, alpha 0.3, clear background, border
  // width 4 in `color`.
  static void add_rectangle(const plat::geo::Rect& rect, plat::ui::View& to, const plat::gfx::Color& color);

  // Clears a detector's debug overlay: removes every subview of `overlay`, then empties the list
  // of sublayers of its layer.
  static void remove_annotations(plat::ui::View& overlay);

 private:
  // The interface orientation taken as the device orientation of the same name; unknown gives
  // portrait.
  static plat::ui::DeviceOrientation current_ui_orientation();
};

}  // namespace molk_zuzo

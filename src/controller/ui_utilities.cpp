/*
 * Helpers shared by the controllers. They map the device orientation and camera side to an image
 * orientation, and build and clear the transparent debug overlay and its outlined rectangles.
 */
#include "controller/ui_utilities.h"

#include <plat/ui/application.h>

namespace molk_zuzo {

namespace ui = plat::ui;
using plat::gfx::Orientation;

Orientation UIUtilities::image_orientation(plat::capture::Position from_device_position) {
  ui::DeviceOrientation device = ui::Device::current().orientation();
  // Flat or unknown device orientations carry no rotation, so the interface orientation stands in
  // for them.
  if (device == ui::DeviceOrientation::unknown || device == ui::DeviceOrientation::face_up ||
      device == ui::DeviceOrientation::face_down) {
    device = current_ui_orientation();
  }
  // The front camera always gets a mirrored variant. For example, portrait gives right with the
  // back camera and left_mirrored with the front.
  const bool front = from_device_position == plat::capture::Position::front;
  switch (device) {
    case ui::DeviceOrientation::portrait_upside_down:
      return front ? Orientation::right_mirrored : Orientation::left;
    case ui::DeviceOrientation::landscape_left:
      return front ? Orientation::down_mirrored : Orientation::up;
    case ui::DeviceOrientation::landscape_right:
      return front ? Orientation::up_mirrored : Orientation::down;
    default:
      // Covers portrait, along with anything current_ui_orientation maps to portrait.
      return front ? Orientation::left_mirrored : Orientation::right;
  }
}

ui::DeviceOrientation UIUtilities::current_ui_orientation() {
  // Kept as it has always been: the two landscape kinds are matched by name, although the
  // interface's landscape left is the device's landscape right.
  switch (ui::Application::shared().interface_orientation()) {
    case ui::InterfaceOrientation::portrait_upside_down: return ui::DeviceOrientation::portrait_upside_down;
    case ui::InterfaceOrientation::landscape_left: return ui::DeviceOrientation::landscape_left;
    case ui::InterfaceOrientation::landscape_right: return ui::DeviceOrientation::landscape_right;
    default: return ui::DeviceOrientation::portrait;
  }
}

std::shared_ptr<ui::View> UIUtilities::make_annotation_overlay() {
  auto overlay = ui::View::make(plat::geo::Rect::zero());
  overlay->set_translates_autoresizing_mask(false);
  // The overlay ignores touches, so taps fall through to the views beneath it.
  overlay->set_user_interaction_enabled(false);
  return overlay;
}

void UIUtilities::add_rectangle(const plat::geo::Rect& rect, ui::View& to, const plat::gfx::Color& color) {
  auto rectangle = ui::View::make(rect);
  // Together these give a transparent fill with a rounded 4-wide border, the whole view at 30%
  // alpha, so only a faint outline shows.
  rectangle->layer()->set_corner_radius(10);
  rectangle->set_alpha(0.3);
  rectangle->set_background_color(plat::gfx::Color::clear());
  rectangle->layer()->set_border_width(4);
  rectangle->layer()->set_border_color(color);
  to.add_subview(std::move(rectangle));
}

void UIUtilities::remove_annotations(ui::View& overlay) {
  // The subviews are taken as a copy first, so removing them does not disturb the loop. The
  // sublayers are cleared too.
  const auto annotations = overlay.subviews();
  for (const auto& annotation : annotations) annotation->remove_from_superview();
  overlay.layer()->remove_all_sublayers();
}

}  // namespace molk_zuzo

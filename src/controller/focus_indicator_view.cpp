/*
 * A focus ring that lets taps through. The view lazily makes one ring image view, takes the ring's
 * frame, and keeps the ring invisible at scale 1.2. start_animation fades the ring in over 0.2 s
 * and shrinks it to 0.75 over 0.5 s. stop_animation fades it out and restores scale 1.2 over 0.2
 * s, and removes the view from its superview only if that animation finished.
 */
#include <molk_zuzo/controller/focus_indicator_view.h>

#include <plat/fs/bundle.h>
#include <plat/gfx/image.h>
#include <plat/ui/animation.h>

namespace molk_zuzo {

namespace geo = plat::geo;
namespace ui = plat::ui;

namespace {
constexpr double ring_rest_scale = 1.2;
constexpr double ring_focus_scale = 0.75;
}  // namespace

std::shared_ptr<FocusIndicatorView> FocusIndicatorView::make(const geo::Rect& frame) {
  return std::make_shared<FocusIndicatorView>(frame);
}

FocusIndicatorView::FocusIndicatorView(const geo::Rect& frame) : View(frame) {
  set_background_color(plat::gfx::Color::clear());
  set_content_mode(ui::ContentMode::scale_to_fill);
  set_user_interaction_enabled(false);
  // This call creates the ring, so focus_ring_view_ is set before add_subview uses it.
  ui::ImageView& ring = focus_ring_view();
  ring.set_alpha(0);
  add_subview(focus_ring_view_);
  // The view's frame is the ring's frame, set while the ring is still unscaled.
  set_frame(ring.frame());
  ring.set_transform(geo::Transform::scale(ring_rest_scale, ring_rest_scale));
  ring.set_alpha(0);
}

FocusIndicatorView::~FocusIndicatorView() {
  // The ring may never have been made, and then there are no animations to remove.
  if (focus_ring_view_) focus_ring_view_->layer()->remove_all_animations();
}

ui::ImageView& FocusIndicatorView::focus_ring_view() {
  if (!focus_ring_view_)
    focus_ring_view_ = ui::ImageView::make(plat::gfx::Image::named("focus_indicator", *plat::fs::Bundle::main()));
  return *focus_ring_view_;
}

void FocusIndicatorView::start_animation() {
  ui::ImageView& ring = focus_ring_view();
  // Dropping running animations lets a new tap start again from the ring's current state.
  ring.layer()->remove_all_animations();
  ui::animate(0.2, [&] { ring.set_alpha(1); });
  ui::animate(0.5, [&] { ring.set_transform(geo::Transform::scale(ring_focus_scale, ring_focus_scale)); });
}

void FocusIndicatorView::stop_animation() {
  ui::ImageView& ring = focus_ring_view();
  ring.layer()->remove_all_animations();
  ui::animate(0.2, [&] { ring.set_alpha(0); });
  ui::animate(
      0.2, [&] { ring.set_transform(geo::Transform::scale(ring_rest_scale, ring_rest_scale)); },
      [weak = std::weak_ptr<View>(weak_from_this())](bool finished) {
        // A fade-out cut short, for example by start_animation, leaves the view in place.
        if (!finished) return;
        if (const auto view = weak.lock()) view->remove_from_superview();
      });
}

}  // namespace molk_zuzo

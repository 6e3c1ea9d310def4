/*
 * A layer keeps a position (its centre in the superlayer), a bounds size and a transform, and
 * derives its frame from them. The sublayer tree holds shared pointers downward and raw back
 * pointers upward, which the destructor and the remove calls clear. Changing the bounds size marks
 * the layer for layout and tells the owning view, if any, through LayerOwnership; the view then
 * resizes its own subviews. Animation keys and removal go through AnimationAccess.
 */
#include <plat/ui/layer.h>

#include <algorithm>

#include "ui/animation_state.h"
#include "ui/layer_ownership.h"
#include "ui/main_thread.h"

namespace plat::ui {

std::shared_ptr<Layer> Layer::make() {
  detail::require_main("Layer::make");
  return std::make_shared<Layer>();
}

Layer::~Layer() {
  // Sublayers can outlive this layer through other owners, so their raw back pointer is cleared
  // here and never left pointing at a destroyed layer.
  for (const auto& sublayer : sublayers_) sublayer->superlayer_ = nullptr;
}

geo::Rect Layer::frame() const {
  detail::require_main("Layer::frame");
  // The frame is the bounds centred on the origin, transformed, then moved to the position. For
  // example, bounds 100×50 at position (10, 20) with the identity transform give (-40, -5, 100,
  // 50).
  const geo::Rect centred(-bounds_size_.width / 2, -bounds_size_.height / 2, bounds_size_.width,
                          bounds_size_.height);
  return centred.applying(transform_.then(geo::Transform::translation(position_.x, position_.y)));
}

void Layer::set_frame(const geo::Rect& frame) {
  detail::require_main("Layer::set_frame");
  const geo::Rect f = frame.standardized();
  // The frame's centre becomes the position and its size becomes the bounds size; the transform is
  // left as it is, so with a non-identity transform frame() does not return this rect.
  position_ = {f.mid_x(), f.mid_y()};
  set_bounds_size(f.size);
}

geo::Rect Layer::bounds() const {
  detail::require_main("Layer::bounds");
  return {{0, 0}, bounds_size_};
}

void Layer::set_bounds_size(geo::Size size) {
  detail::require_main("Layer::set_bounds_size");
  const geo::Size old = bounds_size_;
  bounds_size_ = size;
  // The new size is stored before the check; an unchanged size returns without marking layout or
  // notifying anyone.
  if (old == size) return;
  needs_layout_ = true;
  // The owning view is told first, so its subviews have already been resized when the layer's own
  // hook runs.
  detail::LayerOwnership::bounds_size_did_change(*this, old);
  bounds_size_did_change(old);
}

geo::Point Layer::position() const {
  detail::require_main("Layer::position");
  return position_;
}

void Layer::set_position(geo::Point position) {
  detail::require_main("Layer::set_position");
  position_ = position;
}

const geo::Transform& Layer::transform() const {
  detail::require_main("Layer::transform");
  return transform_;
}

void Layer::set_transform(const geo::Transform& transform) {
  detail::require_main("Layer::set_transform");
  transform_ = transform;
}

double Layer::corner_radius() const {
  detail::require_main("Layer::corner_radius");
  return corner_radius_;
}

void Layer::set_corner_radius(double radius) {
  detail::require_main("Layer::set_corner_radius");
  corner_radius_ = radius;
}

double Layer::border_width() const {
  detail::require_main("Layer::border_width");
  return border_width_;
}

void Layer::set_border_width(double width) {
  detail::require_main("Layer::set_border_width");
  border_width_ = width;
}

std::optional<gfx::Color> Layer::border_color() const {
  detail::require_main("Layer::border_color");
  return border_color_;
}

void Layer::set_border_color(std::optional<gfx::Color> color) {
  detail::require_main("Layer::set_border_color");
  border_color_ = color;
}

std::vector<std::shared_ptr<Layer>> Layer::sublayers() const {
  detail::require_main("Layer::sublayers");
  return sublayers_;
}

std::shared_ptr<Layer> Layer::superlayer() const {
  detail::require_main("Layer::superlayer");
  // The parent is held as a raw pointer; locking its weak self gives null when no shared_ptr owns
  // it any more.
  return superlayer_ ? superlayer_->weak_from_this().lock() : nullptr;
}

void Layer::add_sublayer(std::shared_ptr<Layer> layer) {
  detail::require_main("Layer::add_sublayer");
  if (!layer) return;
  // A layer that already has a parent, including this one, is removed first so it sits in one list
  // only; adding it again to the same parent moves it to the end.
  if (layer->superlayer_) layer->remove_from_superlayer();
  layer->superlayer_ = this;
  sublayers_.push_back(std::move(layer));
}

void Layer::remove_from_superlayer() {
  detail::require_main("Layer::remove_from_superlayer");
  Layer* parent = superlayer_;
  if (!parent) return;
  superlayer_ = nullptr;
  auto& list = parent->sublayers_;
  const auto it = std::find_if(list.begin(), list.end(), [this](const auto& l) { return l.get() == this; });
  // If the parent's list does not contain this layer, only the back pointer is cleared.
  if (it == list.end()) return;
  const std::shared_ptr<Layer> keep = *it;  // `this` may be held only by the list
  list.erase(it);
}

void Layer::remove_all_sublayers() {
  detail::require_main("Layer::remove_all_sublayers");
  // The list is moved out so the children's back pointers are cleared after this layer's list is
  // gone; clear() then puts the moved-from vector in a known empty state.
  const auto removed = std::move(sublayers_);
  sublayers_.clear();
  for (const auto& layer : removed) layer->superlayer_ = nullptr;
}

void Layer::set_needs_layout() {
  detail::require_main("Layer::set_needs_layout");
  needs_layout_ = true;
}

bool Layer::needs_layout() const {
  detail::require_main("Layer::needs_layout");
  return needs_layout_;
}

void Layer::layout_if_needed() {
  detail::require_main("Layer::layout_if_needed");
  if (!needs_layout_) return;
  // The flag is cleared before layout_sublayers runs, so layout code that marks the layer again
  // asks for another pass rather than being lost.
  needs_layout_ = false;
  layout_sublayers();
}

std::vector<std::string> Layer::animation_keys() const {
  detail::require_main("Layer::animation_keys");
  return detail::AnimationAccess::keys(*this);
}

void Layer::remove_all_animations() {
  detail::require_main("Layer::remove_all_animations");
  detail::AnimationAccess::remove_all(*this);
}

}  // namespace plat::ui

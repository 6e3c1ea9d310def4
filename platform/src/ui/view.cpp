/*
 * A view keeps its geometry in its backing layer: frame, bounds, centre and transform are read
 * from the layer and written to it, and the animatable setters first record the change with any
 * animation being recorded. The view tree holds shared pointers down and raw pointers up.
 * Conversions between views pass through each view's chain of transforms up to the root, and hit
 * testing tries subviews from the last added. When the layer's bounds size changes, LayerOwnership
 * calls back into the view, which marks itself for layout and resizes each subview by its
 * autoresizing mask.
 */
#include <plat/ui/view.h>

#include <algorithm>
#include <optional>

#include <plat/ui/tap_recognizer.h>

#include "ui/animation_state.h"
#include "ui/layer_ownership.h"
#include "ui/main_thread.h"

namespace plat::ui {
namespace detail {

void LayerOwnership::set_owner(Layer& layer, View* view) { layer.owner_view_ = view; }

void LayerOwnership::bounds_size_did_change(Layer& layer, geo::Size old_size) {
  // A layer whose owner pointer has been cleared, or that never had one, notifies no one.
  if (layer.owner_view_) layer.owner_view_->bounds_size_did_change(old_size);
}

}  // namespace detail

namespace {

// Maps this view's coordinates to its superview's: about the centre of the bounds, turned by the
// transform, placed at the centre.
geo::Transform to_superview(const View& view) {
  // For example, bounds 100×50, centre (200, 100) and the identity transform map the point (0, 0)
  // to (150, 75).
  const geo::Size size = view.bounds().size;
  const geo::Point c = view.center();
  return geo::Transform::translation(-size.width / 2, -size.height / 2)
      .then(view.transform())
      .then(geo::Transform::translation(c.x, c.y));
}

geo::Transform to_root(const View& view) {
  geo::Transform t;
  // Each step is composed after the previous one, starting from this view, so `t` maps this view's
  // points into the coordinates of the topmost view.
  for (const View* v = &view; v; v = v->superview().get()) t = t.then(to_superview(*v));
  return t;
}

// New extents of the three parts of one axis after the superview's extent grew by `delta`.
void share(double delta, double parts[3], const bool flexible[3]) {
  // Flexible parts share `delta` in proportion to their current extents, or equally when those
  // extents sum to zero; with no flexible part nothing changes. Example: flexible margins 10 and
  // 30 with a fixed width and delta 40 become 20 and 60.
  double total = 0;
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    if (!flexible[i]) continue;
    total += parts[i];
    ++count;
  }
  if (count == 0) return;
  for (int i = 0; i < 3; ++i) {
    if (!flexible[i]) continue;
    parts[i] += total > 0 ? delta * parts[i] / total : delta / count;
  }
}

}  // namespace

std::shared_ptr<View> View::make(const geo::Rect& frame) {
  detail::require_main("View::make");
  return std::make_shared<View>(frame);
}

View::View(const geo::Rect& frame) : layer_(std::make_shared<Layer>()) {
  detail::require_main("View::View");
  detail::LayerOwnership::set_owner(*layer_, this);
  // Setting a nonzero frame changes the layer's bounds and calls back into this view, which marks
  // it for layout; needs_layout_ is then reset so a new view starts out not needing layout.
  layer_->set_frame(frame);
  needs_layout_ = false;
}

View::~View() {
  // The layer may outlive the view, so its back pointer is cleared; subviews and recognizers kept
  // alive elsewhere lose their raw pointers to this view too.
  detail::LayerOwnership::set_owner(*layer_, nullptr);
  for (const auto& subview : subviews_) subview->superview_ = nullptr;
  for (const auto& recognizer : recognizers_) recognizer->view_ = nullptr;
}

geo::Rect View::frame() const {
  detail::require_main("View::frame");
  return layer_->frame();
}

void View::set_frame(const geo::Rect& frame) {
  detail::require_main("View::set_frame");
  // Both keys are noted because a new frame moves the centre and resizes the bounds.
  detail::AnimationAccess::note_change(*layer_, "position");
  detail::AnimationAccess::note_change(*layer_, "bounds");
  layer_->set_frame(frame);
}

geo::Rect View::bounds() const {
  detail::require_main("View::bounds");
  return layer_->bounds();
}

geo::Point View::center() const {
  detail::require_main("View::center");
  return layer_->position();
}

void View::set_center(geo::Point center) {
  detail::require_main("View::set_center");
  detail::AnimationAccess::note_change(*layer_, "position");
  layer_->set_position(center);
}

geo::Transform View::transform() const {
  detail::require_main("View::transform");
  return layer_->transform();
}

void View::set_transform(const geo::Transform& transform) {
  detail::require_main("View::set_transform");
  detail::AnimationAccess::note_change(*layer_, "transform");
  layer_->set_transform(transform);
}

const std::vector<std::shared_ptr<View>>& View::subviews() const {
  detail::require_main("View::subviews");
  // The live list is returned by reference; callers that add or remove views while iterating
  // should copy it, as layout_if_needed does.
  return subviews_;
}

std::shared_ptr<View> View::superview() const {
  detail::require_main("View::superview");
  return superview_ ? superview_->weak_from_this().lock() : nullptr;
}

void View::add_subview(std::shared_ptr<View> view) {
  detail::require_main("View::add_subview");
  if (!view) return;
  // Adding a view again moves it to the end, making it the first tried by hit_test; both the child
  // and this view are marked for layout.
  if (view->superview_) view->remove_from_superview();
  view->superview_ = this;
  view->needs_layout_ = true;
  subviews_.push_back(std::move(view));
  needs_layout_ = true;
}

void View::remove_from_superview() {
  detail::require_main("View::remove_from_superview");
  View* parent = superview_;
  if (!parent) return;
  superview_ = nullptr;
  auto& list = parent->subviews_;
  const auto it = std::find_if(list.begin(), list.end(), [this](const auto& v) { return v.get() == this; });
  // If the parent's list does not contain this view, only the back pointer is cleared and the
  // parent is not marked for layout.
  if (it == list.end()) return;
  const std::shared_ptr<View> keep = *it;  // `this` may be held only by the list
  list.erase(it);
  parent->needs_layout_ = true;
}

std::optional<gfx::Color> View::background_color() const {
  detail::require_main("View::background_color");
  return background_color_;
}

void View::set_background_color(std::optional<gfx::Color> color) {
  detail::require_main("View::set_background_color");
  // Only setters that call note_change take part in animations; hidden, content mode and the other
  // plain fields do not.
  detail::AnimationAccess::note_change(*layer_, "backgroundColor");
  background_color_ = color;
}

double View::alpha() const {
  detail::require_main("View::alpha");
  return alpha_;
}

void View::set_alpha(double alpha) {
  detail::require_main("View::set_alpha");
  detail::AnimationAccess::note_change(*layer_, "opacity");
  alpha_ = alpha;
}

bool View::is_hidden() const {
  detail::require_main("View::is_hidden");
  return hidden_;
}

void View::set_hidden(bool hidden) {
  detail::require_main("View::set_hidden");
  hidden_ = hidden;
}

ContentMode View::content_mode() const {
  detail::require_main("View::content_mode");
  return content_mode_;
}

void View::set_content_mode(ContentMode mode) {
  detail::require_main("View::set_content_mode");
  content_mode_ = mode;
}

Autoresizing View::autoresizing() const {
  detail::require_main("View::autoresizing");
  return autoresizing_;
}

void View::set_autoresizing(Autoresizing mask) {
  detail::require_main("View::set_autoresizing");
  autoresizing_ = mask;
}

bool View::translates_autoresizing_mask() const {
  detail::require_main("View::translates_autoresizing_mask");
  return translates_autoresizing_mask_;
}

void View::set_translates_autoresizing_mask(bool translates) {
  detail::require_main("View::set_translates_autoresizing_mask");
  translates_autoresizing_mask_ = translates;
}

bool View::is_user_interaction_enabled() const {
  detail::require_main("View::is_user_interaction_enabled");
  return user_interaction_enabled_;
}

void View::set_user_interaction_enabled(bool enabled) {
  detail::require_main("View::set_user_interaction_enabled");
  user_interaction_enabled_ = enabled;
}

const std::shared_ptr<Layer>& View::layer() const {
  detail::require_main("View::layer");
  return layer_;
}

void View::set_needs_layout() {
  detail::require_main("View::set_needs_layout");
  needs_layout_ = true;
}

bool View::needs_layout() const {
  detail::require_main("View::needs_layout");
  return needs_layout_;
}

void View::layout_if_needed() {
  detail::require_main("View::layout_if_needed");
  // This view lays out only when marked, but the pass always goes on into every subview, and each
  // subview checks its own flag.
  if (needs_layout_) {
    needs_layout_ = false;
    layout_subviews();
  }
  const auto subviews = subviews_;  // layout may change the list
  for (const auto& subview : subviews) subview->layout_if_needed();
}

void View::add_gesture_recognizer(std::shared_ptr<TapRecognizer> recognizer) {
  detail::require_main("View::add_gesture_recognizer");
  if (!recognizer) return;
  // A recognizer belongs to one view at a time: it is removed from its previous view's list, so
  // adding it again to this view moves it to the end.
  if (View* old = recognizer->view_) {
    std::erase(old->recognizers_, recognizer);
  }
  recognizer->view_ = this;
  recognizers_.push_back(std::move(recognizer));
}

const std::vector<std::shared_ptr<TapRecognizer>>& View::gesture_recognizers() const {
  detail::require_main("View::gesture_recognizers");
  return recognizers_;
}

geo::Point View::convert(geo::Point point, const View& view) const {
  detail::require_main("View::convert");
  // A point is mapped to root coordinates through this view's chain, then into `view` through the
  // inverse of that view's chain. If that inverse does not exist, the root-coordinate point is
  // returned. The result is meaningful only when both views share the same root.
  const auto from_root = to_root(view).inverted();
  const geo::Point in_root = to_root(*this).apply(point);
  return from_root ? from_root->apply(in_root) : in_root;
}

std::shared_ptr<View> View::hit_test(geo::Point point) {
  detail::require_main("View::hit_test");
  // Hidden views, views with alpha below 0.01 and views with interaction off block hits for
  // themselves and for all their subviews.
  if (hidden_ || alpha_ < 0.01 || !user_interaction_enabled_) return nullptr;
  // `point` is in this view's bounds coordinates; a point outside the bounds misses even when a
  // subview extends beyond them.
  if (!bounds().contains(point)) return nullptr;
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    // A subview whose transform cannot be inverted is skipped; otherwise the point is carried into
    // that subview's bounds coordinates.
    const auto into = to_superview(**it).inverted();
    if (!into) continue;
    if (auto hit = (*it)->hit_test(into->apply(point))) return hit;
  }
  // No subview took the point, so this view is the hit.
  return shared_from_this();
}

void View::bounds_size_did_change(geo::Size old_size) {
  // This is reached through LayerOwnership when the layer's size changed. The list is copied
  // because resizing a subview recurses into that subview's own children.
  needs_layout_ = true;
  const geo::Size new_size = layer_->bounds().size;
  const auto subviews = subviews_;
  for (const auto& subview : subviews) subview->resize_by_mask(old_size, new_size);
}

void View::resize_by_mask(geo::Size old_super, geo::Size new_super) {
  if (autoresizing_ == Autoresizing::none) return;
  const geo::Rect f = frame();
  // Each axis is split into leading margin, size and trailing margin against the old superview
  // size; for example, x 10 and width 100 in a 200-wide superview give {10, 100, 90}.
  double xs[3] = {f.min_x(), f.width(), old_super.width - f.max_x()};
  const bool fx[3] = {has(autoresizing_, Autoresizing::flexible_left_margin),
                      has(autoresizing_, Autoresizing::flexible_width),
                      has(autoresizing_, Autoresizing::flexible_right_margin)};
  double ys[3] = {f.min_y(), f.height(), old_super.height - f.max_y()};
  const bool fy[3] = {has(autoresizing_, Autoresizing::flexible_top_margin),
                      has(autoresizing_, Autoresizing::flexible_height),
                      has(autoresizing_, Autoresizing::flexible_bottom_margin)};
  share(new_super.width - old_super.width, xs, fx);
  share(new_super.height - old_super.height, ys, fy);
  // The layer's frame is set directly, so this resize is not noted with any animation being
  // recorded.
  layer_->set_frame({xs[0], ys[0], xs[1], ys[1]});
}

}  // namespace plat::ui

#pragma once
// A view: a rectangle in its superview's coordinates with subviews, a backing layer that holds
// its geometry, and the stored look (background colour, alpha, hidden, content mode). State
// only: there is no window and nothing is drawn.
//
// Geometry: the frame is the layer's (see layer.h); bounds = (0, 0, frame size before the
// transform). When a view's bounds size changes, each subview is resized at once by its
// autoresizing mask: along each axis the change is shared among the flexible parts (left margin,
// width, right margin; top margin, height, bottom margin) in proportion to their current sizes
// (equally when those are all zero); without a flexible part the view keeps its origin and size.
//
// Animation: alpha, transform, frame and background colour set inside `ui::animate`'s changes
// add an animation to the view's layer (see animation.h); the stored value changes at once.
//
// Threads: main only. Every member asserts the main thread (dispatch misuse otherwise). Views are
// held by `std::shared_ptr` (make them with `make` or `std::make_shared`); a superview holds its
// subviews, a subview knows its superview without owning it.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <plat/geo/point.h>
#include <plat/geo/rect.h>
#include <plat/geo/transform.h>
#include <plat/gfx/color.h>
#include <plat/ui/layer.h>

namespace plat::ui {

class TapRecognizer;
namespace detail {
struct LayerOwnership;
}

// How content is fitted into the bounds; stored only.
enum class ContentMode { scale_to_fill, scale_aspect_fit, scale_aspect_fill, redraw, center };

// Autoresizing mask bits, with the platform's values (flexible width + bottom margin = 34).
enum class Autoresizing : uint32_t {
  none = 0,
  flexible_left_margin = 1,
  flexible_width = 2,
  flexible_right_margin = 4,
  flexible_top_margin = 8,
  flexible_height = 16,
  flexible_bottom_margin = 32,
};
constexpr Autoresizing operator|(Autoresizing a, Autoresizing b) {
  return static_cast<Autoresizing>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool has(Autoresizing mask, Autoresizing bit) {
  return (static_cast<uint32_t>(mask) & static_cast<uint32_t>(bit)) != 0;
}

class View : public std::enable_shared_from_this<View> {
 public:
  static std::shared_ptr<View> make(const geo::Rect& frame = {});

  explicit View(const geo::Rect& frame = {});
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  geo::Rect frame() const;
  void set_frame(const geo::Rect& frame);
  geo::Rect bounds() const;
  geo::Point center() const;
  void set_center(geo::Point center);
  geo::Transform transform() const;
  void set_transform(const geo::Transform& transform);

  // Back to front.
  const std::vector<std::shared_ptr<View>>& subviews() const;
  std::shared_ptr<View> superview() const;
  // Adds on top; a view that has another superview is moved. REQUIRES: not `this` or one of its
  // superviews.
  void add_subview(std::shared_ptr<View> view);
  // Harmless without a superview.
  void remove_from_superview();

  // None: no background (clear).
  std::optional<gfx::Color> background_color() const;
  void set_background_color(std::optional<gfx::Color> color);
  double alpha() const;
  void set_alpha(double alpha);
  bool is_hidden() const;
  void set_hidden(bool hidden);
  ContentMode content_mode() const;
  void set_content_mode(ContentMode mode);
  Autoresizing autoresizing() const;
  void set_autoresizing(Autoresizing mask);
  // A flag only (true by default); no constraint system exists.
  bool translates_autoresizing_mask() const;
  void set_translates_autoresizing_mask(bool translates);
  // Whether taps may hit this view and its subviews (true by default).
  bool is_user_interaction_enabled() const;
  void set_user_interaction_enabled(bool enabled);

  // The backing layer, made with the view; it holds the frame.
  const std::shared_ptr<Layer>& layer() const;

  // Pending layout: set when the bounds size changes, a subview is added or by
  // `set_needs_layout`. `layout_if_needed` runs `layout_subviews` where it is pending, for this
  // view and then down the subview tree.
  void set_needs_layout();
  bool needs_layout() const;
  void layout_if_needed();
  // Lays out the subviews; nothing by default (autoresizing has already been applied).
  virtual void layout_subviews() {}

  // Tap recognizers attached to this view; a recognizer attached elsewhere is moved.
  void add_gesture_recognizer(std::shared_ptr<TapRecognizer> recognizer);
  const std::vector<std::shared_ptr<TapRecognizer>>& gesture_recognizers() const;

  // `point` in this view's coordinates converted to `view`'s; both in one view tree.
  geo::Point convert(geo::Point point, const View& view) const;
  // The frontmost visible, interactive view of this subtree containing `point` (this view's
  // coordinates); null when the point misses. Views that are hidden, nearly transparent
  // (alpha < 0.01) or not interactive are skipped with their subviews.
  std::shared_ptr<View> hit_test(geo::Point point);

 private:
  friend struct detail::LayerOwnership;
  void bounds_size_did_change(geo::Size old_size);
  void resize_by_mask(geo::Size old_super, geo::Size new_super);

  std::shared_ptr<Layer> layer_;
  std::vector<std::shared_ptr<View>> subviews_;
  View* superview_ = nullptr;
  std::optional<gfx::Color> background_color_;
  double alpha_ = 1;
  bool hidden_ = false;
  ContentMode content_mode_ = ContentMode::scale_to_fill;
  Autoresizing autoresizing_ = Autoresizing::none;
  bool translates_autoresizing_mask_ = true;
  bool user_interaction_enabled_ = true;
  bool needs_layout_ = false;
  std::vector<std::shared_ptr<TapRecognizer>> recognizers_;
};

}  // namespace plat::ui

#pragma once
// A layer: geometry (position of its centre in the superlayer, bounds size, affine transform),
// corner radius, border, a list of sublayers and the animations running on it. State only;
// nothing is drawn. Every view has one (View::layer); layers can also be made on their own and
// added as sublayers. A view's layer lists only the layers added with `add_sublayer`: the views
// themselves stay in the view tree.
//
// Threads: main only. Every member asserts the main thread (a call from another thread is
// dispatch misuse, see dispatch/sim.h). Layers are held by `std::shared_ptr`; a superlayer holds
// its sublayers, a sublayer knows its superlayer without owning it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <plat/geo/rect.h>
#include <plat/geo/transform.h>
#include <plat/gfx/color.h>

namespace plat::ui {

class View;
namespace detail {
struct Animation;
struct AnimationAccess;
struct LayerOwnership;
}  // namespace detail

class Layer : public std::enable_shared_from_this<Layer> {
 public:
  static std::shared_ptr<Layer> make();

  Layer() = default;
  virtual ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  // The bounding box of the bounds turned by the transform about the centre, in the superlayer's
  // coordinates. Setting it sets the centre and the bounds size (the size is taken as the
  // untransformed size).
  geo::Rect frame() const;
  void set_frame(const geo::Rect& frame);
  // (0, 0, bounds size).
  geo::Rect bounds() const;
  void set_bounds_size(geo::Size size);
  geo::Point position() const;
  void set_position(geo::Point position);
  const geo::Transform& transform() const;
  void set_transform(const geo::Transform& transform);

  double corner_radius() const;
  void set_corner_radius(double radius);
  double border_width() const;
  void set_border_width(double width);
  // None: no border colour (the platform's opaque black default is not modelled).
  std::optional<gfx::Color> border_color() const;
  void set_border_color(std::optional<gfx::Color> color);

  // Back to front.
  std::vector<std::shared_ptr<Layer>> sublayers() const;
  std::shared_ptr<Layer> superlayer() const;
  // Adds on top; a layer that has another superlayer is moved. REQUIRES: not `this` or one of
  // its superlayers.
  void add_sublayer(std::shared_ptr<Layer> layer);
  void remove_from_superlayer();
  // Empties the list of sublayers.
  void remove_all_sublayers();

  // Pending layout: set when the bounds size changes or by `set_needs_layout`; `layout_if_needed`
  // runs `layout_sublayers` once and clears it.
  void set_needs_layout();
  bool needs_layout() const;
  void layout_if_needed();

  // Keys of the animations running on this layer ("opacity", "transform", "position",
  // "bounds", "backgroundColor"), in the order they were added.
  std::vector<std::string> animation_keys() const;
  // Cancels every animation running on this layer. Their completions are queued on the main
  // queue with finished = false (never called inside this call) once no other layer runs them.
  void remove_all_animations();

 protected:
  // Lays out the sublayers; nothing by default.
  virtual void layout_sublayers() {}
  // Called after the bounds size changed.
  virtual void bounds_size_did_change(geo::Size old_size) {}

 private:
  friend struct detail::AnimationAccess;
  friend struct detail::LayerOwnership;
  struct Running {
    std::string key;
    std::shared_ptr<detail::Animation> animation;
  };

  geo::Point position_;
  geo::Size bounds_size_;
  geo::Transform transform_;
  double corner_radius_ = 0;
  double border_width_ = 0;
  std::optional<gfx::Color> border_color_;
  std::vector<std::shared_ptr<Layer>> sublayers_;
  Layer* superlayer_ = nullptr;
  View* owner_view_ = nullptr;  // the view whose layer this is, if any
  bool needs_layout_ = false;
  std::vector<Running> animations_;
};

}  // namespace plat::ui

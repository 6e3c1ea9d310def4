#pragma once
// The link between a view and its backing layer (internal). Main thread only.

#include <plat/geo/point.h>

namespace plat::ui {
class Layer;
class View;
}  // namespace plat::ui

namespace plat::ui::detail {

struct LayerOwnership {
  // Makes `layer` the backing layer of `view` (null: of no view).
  static void set_owner(Layer& layer, View* view);
  // Tells the owning view, if any, that the layer's bounds size changed.
  static void bounds_size_did_change(Layer& layer, geo::Size old_size);
};

}  // namespace plat::ui::detail

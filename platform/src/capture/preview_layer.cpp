#include <plat/capture/preview_layer.h>

#include <algorithm>

namespace plat::capture {

namespace {

struct Placement {
  geo::Size content;  // C, before scaling
  geo::Size shown;    // D
  geo::Point origin;  // bounds origin + centring offset
};

Placement placement(const PreviewGeometry& g) {
  const double w = g.format_size->width, h = g.format_size->height;
  const bool turned = g.orientation == VideoOrientation::portrait ||
                      g.orientation == VideoOrientation::portrait_upside_down;
  const geo::Size content = turned ? geo::Size{h, w} : geo::Size{w, h};
  const double lw = g.bounds.width(), lh = g.bounds.height();
  double sx = content.width > 0 ? lw / content.width : 0;
  double sy = content.height > 0 ? lh / content.height : 0;
  if (g.gravity == Gravity::resize_aspect_fill) sx = sy = std::max(sx, sy);
  if (g.gravity == Gravity::resize_aspect) sx = sy = std::min(sx, sy);
  const geo::Size shown{content.width * sx, content.height * sy};
  return {
      content,
      shown,
      {g.bounds.origin.x + (lw - shown.width) / 2, g.bounds.origin.y + (lh - shown.height) / 2}};
}

}  // namespace

geo::Point PreviewGeometry::layer_point_for_device_point(geo::Point d) const {
  if (!format_size)
    return {bounds.origin.x + d.x * bounds.width(), bounds.origin.y + d.y * bounds.height()};
  geo::Point pq;
  switch (orientation) {
    case VideoOrientation::portrait:
      pq = {1 - d.y, d.x};
      break;
    case VideoOrientation::portrait_upside_down:
      pq = {d.y, 1 - d.x};
      break;
    case VideoOrientation::landscape_right:
      pq = d;
      break;
    case VideoOrientation::landscape_left:
      pq = {1 - d.x, 1 - d.y};
      break;
  }
  if (mirrored) pq.x = 1 - pq.x;
  const Placement pl = placement(*this);
  return {pl.origin.x + pq.x * pl.shown.width, pl.origin.y + pq.y * pl.shown.height};
}

geo::Point PreviewGeometry::device_point_for_layer_point(geo::Point l) const {
  const auto unit = [](double offset, double extent) {
    return extent != 0 ? offset / extent : 0.5;
  };
  if (!format_size)
    return {unit(l.x - bounds.origin.x, bounds.width()),
            unit(l.y - bounds.origin.y, bounds.height())};
  const Placement pl = placement(*this);
  geo::Point pq{unit(l.x - pl.origin.x, pl.shown.width), unit(l.y - pl.origin.y, pl.shown.height)};
  if (mirrored) pq.x = 1 - pq.x;
  switch (orientation) {
    case VideoOrientation::portrait:
      return {pq.y, 1 - pq.x};
    case VideoOrientation::portrait_upside_down:
      return {1 - pq.y, pq.x};
    case VideoOrientation::landscape_right:
      return pq;
    case VideoOrientation::landscape_left:
      return {1 - pq.x, 1 - pq.y};
  }
  return pq;
}

geo::Rect PreviewGeometry::layer_rect_for_metadata_rect(const geo::Rect& device) const {
  const geo::Point corners[] = {
      layer_point_for_device_point({device.min_x(), device.min_y()}),
      layer_point_for_device_point({device.max_x(), device.min_y()}),
      layer_point_for_device_point({device.min_x(), device.max_y()}),
      layer_point_for_device_point({device.max_x(), device.max_y()}),
  };
  return geo::Rect::bounding(corners);
}

std::shared_ptr<PreviewLayer> PreviewLayer::make() { return std::make_shared<PreviewLayer>(); }

geo::Rect PreviewLayer::bounds() const {
  std::lock_guard lock(mutex_);
  return geometry_.bounds;
}
void PreviewLayer::set_bounds(const geo::Rect& bounds) {
  std::lock_guard lock(mutex_);
  geometry_.bounds = bounds;
}
Gravity PreviewLayer::gravity() const {
  std::lock_guard lock(mutex_);
  return geometry_.gravity;
}
void PreviewLayer::set_gravity(Gravity gravity) {
  std::lock_guard lock(mutex_);
  geometry_.gravity = gravity;
}
VideoOrientation PreviewLayer::video_orientation() const {
  std::lock_guard lock(mutex_);
  return geometry_.orientation;
}
void PreviewLayer::set_video_orientation(VideoOrientation orientation) {
  std::lock_guard lock(mutex_);
  geometry_.orientation = orientation;
}
bool PreviewLayer::is_mirrored() const {
  std::lock_guard lock(mutex_);
  return geometry_.mirrored;
}
void PreviewLayer::set_mirrored(bool mirrored) {
  std::lock_guard lock(mutex_);
  geometry_.mirrored = mirrored;
}
std::optional<geo::Size> PreviewLayer::format_size() const {
  std::lock_guard lock(mutex_);
  return geometry_.format_size;
}
void PreviewLayer::set_format_size(std::optional<geo::Size> size) {
  std::lock_guard lock(mutex_);
  geometry_.format_size = size;
}

PreviewGeometry PreviewLayer::geometry() const {
  std::lock_guard lock(mutex_);
  return geometry_;
}

geo::Point PreviewLayer::layer_point_for_device_point(geo::Point device) const {
  return geometry().layer_point_for_device_point(device);
}
geo::Point PreviewLayer::device_point_for_layer_point(geo::Point layer) const {
  return geometry().device_point_for_layer_point(layer);
}
geo::Rect PreviewLayer::layer_rect_for_metadata_rect(const geo::Rect& device) const {
  return geometry().layer_rect_for_metadata_rect(device);
}

}  // namespace plat::capture

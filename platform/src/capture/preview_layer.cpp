/*
 * Maps points between device coordinates (0 to 1 across the picture) and layer coordinates, and
 * holds the frame a preview shows. PreviewGeometry turns orientation, mirroring, gravity and
 * format size into a placement of the picture within the bounds. PreviewLayer builds that geometry
 * from its own settings or, while it has a connection, from the connection and its camera's active
 * format. show_frame() keeps the latest frame while the connection is enabled, and picture() turns
 * that frame back into an image in the preview's orientation.
 */
#include <plat/capture/preview_layer.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <plat/capture/connection.h>
#include <plat/capture/metadata_output.h>
#include <plat/capture/session.h>
#include <plat/gfx/opencv_bridge.h>

namespace plat::capture {

namespace {

struct Placement {
  geo::Size content;  // C, before scaling
  geo::Size shown;    // D
  geo::Point origin;  // bounds origin + centring offset
};

Placement placement(const PreviewGeometry& g) {
  // Example: a 1920x1080 format turned to portrait in 540x960 bounds gives content 1080x1920 and a
  // scale of 0.5 both ways, filling the bounds exactly.
  const double w = g.format_size->width, h = g.format_size->height;
  const bool turned = g.orientation == VideoOrientation::portrait ||
                      g.orientation == VideoOrientation::portrait_upside_down;
  const geo::Size content = turned ? geo::Size{h, w} : geo::Size{w, h};
  const double lw = g.bounds.width(), lh = g.bounds.height();
  // Zero-sized content gives a scale of 0 rather than dividing by zero.
  double sx = content.width > 0 ? lw / content.width : 0;
  double sy = content.height > 0 ? lh / content.height : 0;
  // Fill takes the larger scale and crops, aspect takes the smaller and letterboxes, and any other
  // gravity stretches each axis on its own. Fill example: 1920x1080 in 400x400 bounds scales by
  // 400/1080, about 0.37, so about 711x400 is shown with origin x about -155.6.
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
  // With no format size, the device unit square maps straight onto the bounds.
  if (!format_size)
    return {bounds.origin.x + d.x * bounds.width(), bounds.origin.y + d.y * bounds.height()};
  geo::Point pq;
  // Turns the unit point into the displayed picture: in portrait, device (0,0) lands at (1,0), the
  // top right. Mirroring then flips x after the turn.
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
    // A zero extent maps to the centre, 0.5, rather than dividing by zero.
    return extent != 0 ? offset / extent : 0.5;
  };
  if (!format_size)
    return {unit(l.x - bounds.origin.x, bounds.width()),
            unit(l.y - bounds.origin.y, bounds.height())};
  const Placement pl = placement(*this);
  geo::Point pq{unit(l.x - pl.origin.x, pl.shown.width), unit(l.y - pl.origin.y, pl.shown.height)};
  // Inverse of layer_point_for_device_point: it undoes the mirror first, then the turn, so in
  // portrait pq (1,0) maps back to device (0,0).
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
  // All four corners are mapped because a turn or mirror changes which corner ends up top left;
  // their bounding box gives the rect.
  const geo::Point corners[] = {
      layer_point_for_device_point({device.min_x(), device.min_y()}),
      layer_point_for_device_point({device.max_x(), device.min_y()}),
      layer_point_for_device_point({device.min_x(), device.max_y()}),
      layer_point_for_device_point({device.max_x(), device.max_y()}),
  };
  return geo::Rect::bounding(corners);
}

std::shared_ptr<PreviewLayer> PreviewLayer::make() { return std::make_shared<PreviewLayer>(); }

std::shared_ptr<Session> PreviewLayer::session() const {
  std::lock_guard lock(mutex_);
  return session_.lock();
}

void PreviewLayer::set_session(std::shared_ptr<Session> session) {
  std::shared_ptr<Session> old;
  {
    std::lock_guard lock(mutex_);
    old = session_.lock();
    session_ = session;
    // The connection is cleared on every call, even when the session stays the same.
    connection_.reset();
  }
  // The same session is attached again rather than detached; for a different one, the old session
  // detaches first. Both calls run after the lock is released.
  if (old == session) {
    if (session) session->attach_preview(std::static_pointer_cast<PreviewLayer>(shared_from_this()));
    return;
  }
  if (old) old->detach_preview(*this);
  if (session) session->attach_preview(std::static_pointer_cast<PreviewLayer>(shared_from_this()));
}

std::shared_ptr<Connection> PreviewLayer::connection() const {
  std::lock_guard lock(mutex_);
  return connection_;
}

void PreviewLayer::set_connection(std::shared_ptr<Connection> connection) {
  // Declared before the lock, so a frame dropped by a connection change is released only after the
  // lock is, for the same reason as in show_frame.
  std::shared_ptr<gfx::PixelBuffer> dropped;
  std::lock_guard lock(mutex_);
  if (connection != connection_) dropped = std::move(frame_);
  connection_ = std::move(connection);
}

void PreviewLayer::show_frame(std::shared_ptr<gfx::PixelBuffer> frame, bool flipped) {
  // The frame let go here may return to its pool, which calls back: only after the lock.
  std::shared_ptr<gfx::PixelBuffer> previous;
  {
    std::lock_guard lock(mutex_);
    // Frames arriving with no connection or a disabled one are ignored, and the held frame stays.
    if (!connection_ || !connection_->is_enabled()) return;
    previous = std::exchange(frame_, std::move(frame));
    frame_flipped_ = flipped;
  }
}

std::optional<gfx::Image> PreviewLayer::picture() const {
  // One connection throughout: the session may let it go meanwhile, and its orientation and
  // mirroring must be the ones the held frame is shown with.
  std::shared_ptr<Connection> connection;
  std::shared_ptr<gfx::PixelBuffer> frame;
  bool flipped = false;
  {
    std::lock_guard lock(mutex_);
    if (!connection_) return std::nullopt;
    connection = connection_;
    frame = frame_;
    flipped = frame_flipped_;
  }
  // A frame that can't be locked read-only gives no picture; the lock covers only the conversion
  // into an RGBA copy, which is turned after unlocking.
  if (!frame || !frame->lock(gfx::LockFlags::read_only)) return std::nullopt;
  cv::Mat pixels;
  if (const cv::Mat plane = frame->plane_mat(); !plane.empty())
    cv::cvtColor(plane, pixels, cv::COLOR_BGRA2RGBA);
  frame->unlock(gfx::LockFlags::read_only);
  if (pixels.empty()) return std::nullopt;
  // Back to the sensor's picture, then steps 1 and 2 of the geometry.
  if (flipped) cv::flip(pixels, pixels, 1);
  switch (connection->video_orientation()) {
    case VideoOrientation::portrait:
      cv::rotate(pixels, pixels, cv::ROTATE_90_CLOCKWISE);
      break;
    case VideoOrientation::portrait_upside_down:
      cv::rotate(pixels, pixels, cv::ROTATE_90_COUNTERCLOCKWISE);
      break;
    case VideoOrientation::landscape_right:
      break;
    case VideoOrientation::landscape_left:
      cv::rotate(pixels, pixels, cv::ROTATE_180);
      break;
  }
  if (connection->is_mirrored()) cv::flip(pixels, pixels, 1);
  return gfx::from_mat(pixels);
}

Gravity PreviewLayer::gravity() const {
  std::lock_guard lock(mutex_);
  return gravity_;
}
void PreviewLayer::set_gravity(Gravity gravity) {
  std::lock_guard lock(mutex_);
  gravity_ = gravity;
}

VideoOrientation PreviewLayer::video_orientation() const {
  const auto c = connection();
  // While connected, the connection's value is used; the layer's own value applies only without
  // one, and the setters likewise write to the connection instead.
  if (c) return c->video_orientation();
  std::lock_guard lock(mutex_);
  return orientation_;
}
void PreviewLayer::set_video_orientation(VideoOrientation orientation) {
  if (const auto c = connection()) return c->set_video_orientation(orientation);
  std::lock_guard lock(mutex_);
  orientation_ = orientation;
}

bool PreviewLayer::is_mirrored() const {
  if (const auto c = connection()) return c->is_mirrored();
  std::lock_guard lock(mutex_);
  return mirrored_;
}
void PreviewLayer::set_mirrored(bool mirrored) {
  if (const auto c = connection()) return c->set_mirrored(mirrored);
  std::lock_guard lock(mutex_);
  mirrored_ = mirrored;
}

std::optional<geo::Size> PreviewLayer::format_size() const {
  // While connected, the size comes from the camera's active format; with none active there is no
  // size even if one was set, and points then map onto the bounds.
  if (const auto c = connection()) {
    const auto format = c->input()->device()->active_format();
    if (!format) return std::nullopt;
    return geo::Size{static_cast<double>(format->dimensions.width),
                     static_cast<double>(format->dimensions.height)};
  }
  std::lock_guard lock(mutex_);
  return format_size_;
}
void PreviewLayer::set_format_size(std::optional<geo::Size> size) {
  std::lock_guard lock(mutex_);
  format_size_ = size;
}

PreviewGeometry PreviewLayer::geometry() const {
  // Built anew on every conversion call, so each call sees the current settings and connection.
  PreviewGeometry g;
  g.bounds = bounds();
  g.gravity = gravity();
  g.orientation = video_orientation();
  g.mirrored = is_mirrored();
  g.format_size = format_size();
  return g;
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

std::optional<MetadataObject> PreviewLayer::transformed_metadata_object(
    const MetadataObject& object) const {
  const geo::Rect& b = object.bounds;
  const bool finite = std::isfinite(b.origin.x) && std::isfinite(b.origin.y) &&
                      std::isfinite(b.size.width) && std::isfinite(b.size.height);
  // Objects seen without a connection or with a non-finite rect give none; otherwise the type is
  // kept and only the bounds are converted.
  if (!connection() || !finite) return std::nullopt;
  return MetadataObject{object.type, layer_rect_for_metadata_rect(b)};
}

}  // namespace plat::capture

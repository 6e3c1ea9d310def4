#pragma once
// The camera preview layer's geometry: where the camera's picture shows inside the layer, and the
// conversions between layer coordinates and the capture device's normalised space.
//
// Device space: x and y in 0..1 over the unturned sensor frame as the video data output delivers
// it (origin top-left, y down), the same for every camera; values outside 0..1 are not clamped.
// A device point (u, v) is placed in three steps:
//   1. orientation of the preview connection, giving (p, q) over content of size C:
//      portrait (1 - v, u), C = H x W (a quarter turn clockwise); portrait upside down (v, 1 - u),
//      C = H x W; landscape right (u, v), C = W x H; landscape left (1 - u, 1 - v), C = W x H;
//   2. mirroring: p becomes 1 - p when the preview is mirrored;
//   3. gravity: aspect fill scales C by s = max(Lw / Cw, Lh / Ch), aspect fit by the minimum,
//      resize by Lw / Cw and Lh / Ch separately; the displayed size D is centred in the layer
//      bounds (L) and the layer point is bounds origin + offset + (p * Dw, q * Dh).
// Without a known format size the mapping is (u, v) <-> (u * Lw, v * Lh). Rectangles map by
// their four corners and come back standardised, so a quarter turn swaps width and height.
//
// The preview layer is a `ui::Layer` that a view can hold; its geometry reads the layer's own
// bounds. Threads: the view-tree members of `ui::Layer` and the conversions (which read the
// bounds) are main-thread only; they are called on the main queue by the detectors and the
// tap-to-focus handler. The session, connection, gravity, format, orientation and mirroring may
// be set from any thread (the engine's session queue sets them); each conversion works on one
// consistent snapshot.
//
// The picture: the layer holds the newest camera frame its session captured while the layer's
// connection was enabled (a disabled connection freezes what the layer shows), by reference and
// as the sensor delivered it. Turning and mirroring it as steps 1 and 2 say happens only when the
// picture is asked for, so the capture path pays nothing but the reference. The frame is let go
// when the layer's connection changes or goes. Both ends are safe from any thread.

#include <memory>
#include <mutex>
#include <optional>

#include <plat/geo/point.h>
#include <plat/geo/rect.h>
#include <plat/gfx/image.h>
#include <plat/gfx/pixel_buffer.h>
#include <plat/ui/layer.h>

namespace plat::capture {

// How the video fills the layer.
enum class Gravity { resize_aspect, resize_aspect_fill, resize };

// Orientation of a capture connection; raw values as the platform numbers them.
enum class VideoOrientation : int {
  portrait = 1,
  portrait_upside_down = 2,
  landscape_right = 3,
  landscape_left = 4,
};

// One consistent state of the mapping, with the conversions as pure functions.
struct PreviewGeometry {
  geo::Rect bounds;
  Gravity gravity = Gravity::resize_aspect;
  VideoOrientation orientation = VideoOrientation::portrait;
  bool mirrored = false;
  // The active format's size W x H; none without a connected camera.
  std::optional<geo::Size> format_size;

  geo::Point layer_point_for_device_point(geo::Point device) const;
  // The exact inverse. Where the displayed picture has no extent (an empty layer or format) the
  // device coordinate in that direction is 0.5, the frame's centre.
  geo::Point device_point_for_layer_point(geo::Point layer) const;
  // A unit rectangle in device space as a layer rectangle.
  geo::Rect layer_rect_for_metadata_rect(const geo::Rect& device) const;
};

class Connection;
class Session;
struct MetadataObject;

class PreviewLayer : public ui::Layer {
 public:
  static std::shared_ptr<PreviewLayer> make();

  PreviewLayer() = default;

  // The session whose camera the layer shows; none detaches it. The session forms the
  // layer's connection while it has a camera input.
  std::shared_ptr<Session> session() const;
  void set_session(std::shared_ptr<Session> session);
  // Exists while the attached session has a camera input.
  std::shared_ptr<Connection> connection() const;

  Gravity gravity() const;
  void set_gravity(Gravity gravity);
  // The connection's orientation and mirroring; without a connection the layer's own values
  // (portrait, unmirrored at first).
  VideoOrientation video_orientation() const;
  void set_video_orientation(VideoOrientation orientation);
  bool is_mirrored() const;
  void set_mirrored(bool mirrored);
  // The connected camera's active format size; without a connection the layer's own value
  // (none at first).
  std::optional<geo::Size> format_size() const;
  void set_format_size(std::optional<geo::Size> size);

  // REQUIRES: main thread (the layer's bounds are read).
  PreviewGeometry geometry() const;
  geo::Point layer_point_for_device_point(geo::Point device) const;
  geo::Point device_point_for_layer_point(geo::Point layer) const;
  geo::Rect layer_rect_for_metadata_rect(const geo::Rect& device) const;
  // The object with its bounds in layer coordinates; none while the layer shows no camera (no
  // connection) or when the bounds are not finite. REQUIRES: main thread.
  std::optional<MetadataObject> transformed_metadata_object(const MetadataObject& object) const;

  // The camera picture as the layer shows it before the gravity's scaling: the held frame turned
  // and mirrored as the connection says, one pixel per sensor pixel, R, G, B, A. None before a
  // frame came or without a connection.
  std::optional<gfx::Image> picture() const;

  // For the session: the connection it formed for the layer, or none.
  void set_connection(std::shared_ptr<Connection> connection);
  // For the session's capture: a new frame (BGRA), and whether the capture mirrored its pixels
  // left to right for a mirrored data connection. Ignored while the connection is disabled.
  void show_frame(std::shared_ptr<gfx::PixelBuffer> frame, bool flipped);

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<Session> session_;
  std::shared_ptr<Connection> connection_;
  Gravity gravity_ = Gravity::resize_aspect;
  VideoOrientation orientation_ = VideoOrientation::portrait;
  bool mirrored_ = false;
  std::optional<geo::Size> format_size_;
  std::shared_ptr<gfx::PixelBuffer> frame_;
  bool frame_flipped_ = false;
};

}  // namespace plat::capture

#pragma once
// A drawing surface: a target pixel matrix plus the current transform from drawing coordinates
// to target pixels. Made by `ImageContext` (y down, origin top-left) or `BitmapCanvas` (y up,
// over a pixel buffer's memory). Not thread-safe: use a canvas on one thread at a time.

#include <plat/geo/rect.h>
#include <plat/geo/transform.h>
#include <plat/gfx/image.h>

namespace plat::gfx {

// A rotation whose angle, when within 1e-9 of a multiple of pi/2, is that exact multiple (so a
// quarter turn has exact 0 and +-1 entries).
geo::Transform snapped_rotation(double radians);
// Size of the rectangle (0, 0, size) turned by the angle (snapped as above), made integral:
// exactly H x W for a quarter turn of W x H.
geo::Size rotated_bounds(geo::Size size, double radians);

class Canvas {
 public:
  // Byte order of the target's four channels; the `x` kind ignores the target's alpha and
  // writes 255 there.
  enum class Layout { rgba, bgra, xrgb };

  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  virtual ~Canvas() = default;

  int width() const { return target_.cols; }
  int height() const { return target_.rows; }

  // Each new operation applies to drawing coordinates first, before the current transform.
  void translate(double x, double y);
  void rotate(double radians);
  void scale(double sx, double sy);
  const geo::Transform& transform() const { return transform_; }

  // Draws the image upright (its orientation applied) scaled into `rect` of drawing coordinates,
  // its top edge at rect.min_y, composited source-over. Bilinear, except that a composite
  // mapping of a whole quarter turn (or mirror) with unit scale and integer offset copies the
  // pixels exactly. An empty or non-finite rectangle draws nothing.
  void draw(const Image& image, const geo::Rect& rect);

 protected:
  // REQUIRES: target is CV_8UC4.
  Canvas(cv::Mat target, Layout layout, geo::Transform base);
  const cv::Mat& target() const { return target_; }

 private:
  cv::Mat target_;
  Layout layout_;
  geo::Transform transform_;
};

}  // namespace plat::gfx

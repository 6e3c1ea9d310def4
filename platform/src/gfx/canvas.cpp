/*
 * Draws images onto an 8-bit, four-channel target through a current transform that translate,
 * rotate and scale build up. Each draw maps the stored pixels through the image's orientation, the
 * destination rect and that transform. When the result is a pure quarter turn or mirror at
 * whole-pixel offsets, the pixels are reoriented and then copied or blended directly. Otherwise
 * they are premultiplied, resampled bilinearly into the covered box and blended source-over.
 * Quarter-turn rotations are snapped to exact matrices so that such draws stay on the direct path.
 */
#include <plat/gfx/canvas.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <optional>

#include <opencv2/imgproc.hpp>

#include <plat/gfx/opacity.h>
#include <plat/gfx/upright_pixels.h>

#include "gfx/pixels.h"

namespace plat::gfx {
namespace {

// Snapping tolerances: angles to quarter turns, matrix entries to -1, 0 or 1, and offsets to whole
// pixels.
constexpr double angle_snap = 1e-9;
constexpr double unit_snap = 1e-9;
constexpr double offset_snap = 1e-6;

// Gives where R, G, B and A sit in a target pixel. skip_alpha marks the xrgb layout, whose first
// byte is treated as always opaque.
struct ChannelIndex {
  int r, g, b, a;
  bool skip_alpha;
};

ChannelIndex channels_of(Canvas::Layout layout) {
  switch (layout) {
    case Canvas::Layout::rgba: return {0, 1, 2, 3, false};
    case Canvas::Layout::bgra: return {2, 1, 0, 3, false};
    case Canvas::Layout::xrgb: return {1, 2, 3, 0, true};
  }
  return {0, 1, 2, 3, false};
}

// Source-over of premultiplied RGBA pixels onto a straight-alpha target region of the same size.
void composite(const cv::Mat& premultiplied, cv::Mat target, Canvas::Layout layout) {
  const ChannelIndex ci = channels_of(layout);
  for (int y = 0; y < premultiplied.rows; ++y) {
    const cv::Vec4b* src = premultiplied.ptr<cv::Vec4b>(y);
    cv::Vec4b* dst = target.ptr<cv::Vec4b>(y);
    for (int x = 0; x < premultiplied.cols; ++x) {
      const cv::Vec4b& s = src[x];
      cv::Vec4b& d = dst[x];
      const int sa = s[3];
      if (sa == 0) continue;
      if (sa == 255) {
        d[ci.r] = s[0];
        d[ci.g] = s[1];
        d[ci.b] = s[2];
        d[ci.a] = 255;
        continue;
      }
      // Source-over onto a straight-alpha target: out_a = sa + da*(1 - sa/255), and each colour is
      // blended premultiplied and then divided by out_a. For example, (64, 0, 0, 128) over opaque
      // white gives out_a 255 and colour (191, 127, 127).
      const double keep = (255.0 - sa) / 255.0;
      const double da = ci.skip_alpha ? 255.0 : d[ci.a];
      const double out_a = sa + da * keep;
      const int dst_index[3] = {ci.r, ci.g, ci.b};
      for (int c = 0; c < 3; ++c) {
        const double premul = s[c] + d[dst_index[c]] * (da / 255.0) * keep;
        d[dst_index[c]] = static_cast<uint8_t>(std::min(255.0, std::round(premul * 255.0 / out_a)));
      }
      d[ci.a] = ci.skip_alpha ? 255 : static_cast<uint8_t>(std::round(out_a));
    }
  }
}

// Source-over of opaque RGBA pixels: each target pixel becomes the source pixel, in one pass.
void replace(const cv::Mat& opaque_rgba, cv::Mat target, Canvas::Layout layout) {
  switch (layout) {
    case Canvas::Layout::rgba: opaque_rgba.copyTo(target); return;
    case Canvas::Layout::bgra: cv::cvtColor(opaque_rgba, target, cv::COLOR_RGBA2BGRA); return;
    case Canvas::Layout::xrgb:
      // R, G, B, A read as one little-endian word, turned a byte: A, R, G, B.
      static_assert(std::endian::native == std::endian::little);
      for (int y = 0; y < target.rows; ++y) {
        const uchar* from = opaque_rgba.ptr<uchar>(y);
        uchar* to = target.ptr<uchar>(y);
        for (int x = 0; x < target.cols; ++x) {
          uint32_t pixel;
          std::memcpy(&pixel, from + 4 * x, 4);
          pixel = std::rotl(pixel, 8);
          std::memcpy(to + 4 * x, &pixel, 4);
        }
      }
      return;
  }
}

// Grey sources expand to opaque RGBA, and RGBA sources have their colour multiplied by alpha,
// which is the form that composite and the warp expect.
cv::Mat premultiplied_rgba(const cv::Mat& src) {
  cv::Mat out;
  if (src.channels() == 1) {
    cv::cvtColor(src, out, cv::COLOR_GRAY2RGBA);
  } else {
    cv::cvtColor(src, out, cv::COLOR_RGBA2mRGBA);
  }
  return out;
}

// Returns the nearest multiple of step when v lies within tolerance of it. For example,
// snap_to(2.0000000001, 1, 1e-9) gives 2, while snap_to(0.5, 1, 1e-9) gives none.
std::optional<double> snap_to(double v, double step, double tolerance) {
  const double n = std::round(v / step);
  if (std::abs(v - n * step) <= tolerance) return n * step;
  return std::nullopt;
}

// The orientation whose turn equals the transform's linear part, when that part is (within
// rounding noise) a quarter-turn multiple or mirror with unit scale and the offset is whole.
std::optional<Orientation> exact_turn(const geo::Transform& t) {
  std::array<double, 4> m = {t.a, t.b, t.c, t.d};
  for (double& v : m) {
    const auto snapped = snap_to(v, 1.0, unit_snap);
    // Every entry must snap to -1, 0 or 1, so a scaled or skewed draw fails here and takes the
    // warp path.
    if (!snapped || std::abs(*snapped) > 1) return std::nullopt;
    v = *snapped;
  }
  if (!snap_to(t.tx, 1.0, offset_snap) || !snap_to(t.ty, 1.0, offset_snap)) return std::nullopt;
  // The offsets are only checked, not used, because draw places the pixels by rounding the
  // footprint. A matrix that is none of the eight orientations gives none.
  return orientation_turning_as({m[0], m[1], m[2], m[3], 0, 0});
}

}  // namespace

geo::Transform snapped_rotation(double radians) {
  if (const auto exact = snap_to(radians, std::numbers::pi / 2, angle_snap)) {
    // Both lround and % keep the sign, so -pi/2 gives -1, which (quarter + 4) % 4 turns into case
    // 3.
    const long quarter = std::lround(*exact / (std::numbers::pi / 2)) % 4;
    switch ((quarter + 4) % 4) {
      case 0: return {1, 0, 0, 1, 0, 0};
      case 1: return {0, 1, -1, 0, 0, 0};
      case 2: return {-1, 0, 0, -1, 0, 0};
      case 3: return {0, -1, 1, 0, 0, 0};
    }
  }
  return geo::Transform::rotation(radians);
}

geo::Size rotated_bounds(geo::Size size, double radians) {
  return geo::Rect({0, 0}, size).applying(snapped_rotation(radians)).integral().size;
}

Canvas::Canvas(cv::Mat target, Layout layout, geo::Transform base)
    : target_(std::move(target)), layout_(layout), transform_(base) {
  CV_Assert(target_.type() == CV_8UC4);
}

void Canvas::translate(double x, double y) { transform_ = transform_.translated(x, y); }
// The rotation is applied to points before the existing transform, so it acts in the current
// drawing coordinates, around their origin.
void Canvas::rotate(double radians) { transform_ = snapped_rotation(radians).then(transform_); }
void Canvas::scale(double sx, double sy) { transform_ = transform_.scaled(sx, sy); }

void Canvas::draw(const Image& image, const geo::Rect& rect) {
  if (!std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y) ||
      !std::isfinite(rect.size.width) || !std::isfinite(rect.size.height) ||
      rect.size.width == 0 || rect.size.height == 0)
    return;
  const cv::Mat src = pixels::stored_pixels(image);
  if (src.empty()) return;
  const geo::Size stored{static_cast<double>(src.cols), static_cast<double>(src.rows)};
  const geo::Size shown = upright_size(stored, image.orientation());
  // Maps stored pixel coordinates to the target in order: upright by orientation, stretched to the
  // rect, moved to the rect origin, then the canvas transform. For example, a 100 by 50 image
  // drawn into a 200 by 100 rect is scaled by 2.
  const geo::Transform t =
      upright_transform(stored, image.orientation())
          .then(geo::Transform::scale(rect.size.width / shown.width,
                                      rect.size.height / shown.height))
          .then(geo::Transform::translation(rect.origin.x, rect.origin.y))
          .then(transform_);

  // A singular or non-finite transform would give an undefined footprint or warp, so nothing is
  // drawn.
  const double det = t.a * t.d - t.b * t.c;
  if (!std::isfinite(det) || det == 0 || !std::isfinite(t.tx) || !std::isfinite(t.ty)) return;
  const geo::Rect footprint = geo::Rect({0, 0}, stored).applying(t);
  const geo::Rect covered = footprint.integral();
  // Off the target: nothing to draw, and the pixel offsets below would not fit an int.
  if (covered.min_x() >= target_.cols || covered.min_y() >= target_.rows || covered.max_x() <= 0 ||
      covered.max_y() <= 0)
    return;
  const cv::Rect bounds(0, 0, target_.cols, target_.rows);

  // Direct path: the transform is a pure turn or mirror, so the reoriented pixels match the
  // footprint one to one and only need placing at its rounded corner.
  if (const auto turn = exact_turn(t)) {
    const cv::Mat placed = upright_pixels(src, *turn);
    const cv::Rect where(static_cast<int>(std::lround(footprint.min_x())),
                         static_cast<int>(std::lround(footprint.min_y())), placed.cols,
                         placed.rows);
    const cv::Rect visible = where & bounds;
    if (visible.empty()) return;
    const cv::Mat part = placed(visible - where.tl());
    if (is_opaque_rgba(part)) {
      replace(part, target_(visible), layout_);
    } else {
      composite(premultiplied_rgba(part), target_(visible), layout_);
    }
    return;
  }

  const int x0 = static_cast<int>(std::max(0.0, covered.min_x()));
  const int y0 = static_cast<int>(std::max(0.0, covered.min_y()));
  const int x1 = static_cast<int>(std::min<double>(target_.cols, covered.max_x()));
  const int y1 = static_cast<int>(std::min<double>(target_.rows, covered.max_y()));
  const cv::Rect visible(x0, y0, x1 - x0, y1 - y0);
  if (visible.empty()) return;
  // Pixel centres sit at half-integer coordinates; warpAffine indexes them by integers.
  const geo::Transform m = geo::Transform::translation(0.5, 0.5)
                               .then(t)
                               .then(geo::Transform::translation(-0.5 - x0, -0.5 - y0));
  // The matrix is in OpenCV's 2x3 row order: x' = a*x + c*y + tx and y' = b*x + d*y + ty.
  // warpAffine inverts it to sample the source.
  const cv::Matx23d forward(m.a, m.c, m.tx, m.b, m.d, m.ty);
  cv::Mat layer;
  // Target pixels that map outside the source come out fully transparent, and composite skips
  // them.
  cv::warpAffine(premultiplied_rgba(src), layer, forward, visible.size(), cv::INTER_LINEAR,
                 cv::BORDER_CONSTANT, cv::Scalar::all(0));
  composite(layer, target_(visible), layout_);
}

}  // namespace plat::gfx

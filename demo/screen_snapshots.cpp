/*
 * Draws the view tree on an offscreen canvas and writes the result as numbered PNG files. A
 * repeating one-second timer only sets due_. write_if_due, called once the host's loop has caught
 * up, does the drawing, and write_last draws once more and stops the timer. TreePainter walks the
 * views depth first, multiplying alpha and offsetting frames by each superview's canvas origin,
 * and fills are drawn as a one-pixel image stretched over their rect. The first failure is kept in
 * error_, and every later write is skipped.
 */
#include "screen_snapshots.h"

#include <algorithm>
#include <cstdio>

#include <plat/capture/preview_layer.h>
#include <plat/gfx/image_context.h>
#include <plat/gfx/opencv_bridge.h>
#include <plat/gfx/png_data.h>

#include "output_file.h"

namespace molk_demo {

namespace {

using plat::geo::Point;
using plat::geo::Rect;

Rect moved(const Rect& rect, Point by) {
  return Rect{{rect.origin.x + by.x, rect.origin.y + by.y}, rect.size};
}

void fill(plat::gfx::Canvas& canvas, const Rect& rect, const plat::gfx::Color& color) {
  const auto rgba = color.rgb_components();
  // A colour without R, G, B components, or one with no alpha, draws nothing.
  if (!rgba || color.alpha() <= 0) return;
  const cv::Mat pixel(
      1, 1, CV_8UC4,
      cv::Scalar(rgba->red * 255, rgba->green * 255, rgba->blue * 255, color.alpha() * 255));
  canvas.draw(plat::gfx::from_mat(pixel), rect);
}

void stroke(plat::gfx::Canvas& canvas, const Rect& rect, double width,
            const plat::gfx::Color& color) {
  if (width <= 0) return;
  // Four bars of `width` run along the inside edges. For example, a 100x50 rect with width 2 gets
  // 100x2 bars at the top and bottom and 2x50 bars at the sides.
  const Rect r = rect.standardized();
  fill(canvas, {{r.min_x(), r.min_y()}, {r.width(), width}}, color);
  fill(canvas, {{r.min_x(), r.max_y() - width}, {r.width(), width}}, color);
  fill(canvas, {{r.min_x(), r.min_y()}, {width, r.height()}}, color);
  fill(canvas, {{r.max_x() - width, r.min_y()}, {width, r.height()}}, color);
}

// The preview layer's own picture (turned and mirrored as its connection says) placed as the
// layer's gravity places it, clipped to the layer's `frame` on the canvas.
void draw_preview(plat::gfx::Canvas& canvas, const plat::capture::PreviewLayer& layer,
                  const Rect& frame) {
  const auto picture = layer.picture();
  if (!picture) return;
  const cv::Mat pixels = plat::gfx::to_mat(*picture, true);
  // Mapping the whole picture in metadata coordinates, (0,0) to (1,1), gives where the layer's
  // gravity puts it in layer coordinates. The move then carries it from the layer's bounds onto
  // the canvas frame.
  const Rect in_layer = layer.layer_rect_for_metadata_rect({{0, 0}, {1, 1}});
  const Rect shown = moved(in_layer, {frame.origin.x - layer.bounds().origin.x,
                                      frame.origin.y - layer.bounds().origin.y});
  const Rect f = frame.standardized();
  // The placed picture is intersected with the frame, and only that part is drawn.
  const double x0 = std::max(shown.min_x(), f.min_x()), x1 = std::min(shown.max_x(), f.max_x());
  const double y0 = std::max(shown.min_y(), f.min_y()), y1 = std::min(shown.max_y(), f.max_y());
  if (pixels.empty() || x1 <= x0 || y1 <= y0) return;
  // This is the pixels-per-point scale. A 1280-pixel picture shown 640 points wide gives sx = 2,
  // so a span starting 10 points into the picture is cropped from pixel 20.
  const double sx = pixels.cols / shown.width(), sy = pixels.rows / shown.height();
  // Rounding to the nearest pixel and intersecting with the matrix bounds keep the crop inside the
  // picture.
  const cv::Rect crop = cv::Rect(cv::Point(static_cast<int>((x0 - shown.min_x()) * sx + 0.5),
                                           static_cast<int>((y0 - shown.min_y()) * sy + 0.5)),
                                 cv::Point(static_cast<int>((x1 - shown.min_x()) * sx + 0.5),
                                           static_cast<int>((y1 - shown.min_y()) * sy + 0.5))) &
                        cv::Rect(0, 0, pixels.cols, pixels.rows);
  if (crop.empty()) return;
  canvas.draw(plat::gfx::from_mat(pixels(crop)), {{x0, y0}, {x1 - x0, y1 - y0}});
}

class TreePainter {
 public:
  explicit TreePainter(plat::gfx::Canvas& canvas) : canvas_(canvas) {}

  // The view at `offset` (its superview's origin on the canvas), seen through `alpha`.
  void paint_view(const plat::ui::View& view, Point offset, double alpha = 1) {
    // Alpha multiplies down the tree, so a view at 0.5 inside a view at 0.5 is seen at 0.25. A
    // hidden or fully transparent view skips its whole subtree.
    alpha *= view.alpha();
    if (view.is_hidden() || alpha <= 0) return;
    const Rect frame = moved(view.frame(), offset);
    if (auto background = view.background_color()) fill(canvas_, frame, faded(*background, alpha));
    paint_layer_contents(*view.layer(), frame, alpha);
    // Background, then layer, then subviews gives back-to-front order. Each subview's frame is
    // offset by this view's origin on the canvas.
    for (const auto& subview : view.subviews()) paint_view(*subview, frame.origin, alpha);
  }

 private:
  static plat::gfx::Color faded(const plat::gfx::Color& color, double alpha) {
    return color.with_alpha(color.alpha() * alpha);
  }

  // The layer's own look over `frame`, then its sublayers.
  void paint_layer_contents(const plat::ui::Layer& layer, const Rect& frame, double alpha) {
    // Only a capture preview layer has a picture of its own here; other layers add only their
    // borders.
    if (const auto* preview = dynamic_cast<const plat::capture::PreviewLayer*>(&layer)) {
      draw_preview(canvas_, *preview, frame);
    }
    if (auto border = layer.border_color()) {
      stroke(canvas_, frame, layer.border_width(), faded(*border, alpha));
    }
    for (const auto& sublayer : layer.sublayers()) {
      // A sublayer's frame is relative to its parent, so it is moved by the parent's origin on the
      // canvas.
      paint_layer_contents(*sublayer, moved(sublayer->frame(), frame.origin), alpha);
    }
  }

  plat::gfx::Canvas& canvas_;
};

}  // namespace

ScreenSnapshots::ScreenSnapshots(std::shared_ptr<plat::ui::View> screen, std::string directory)
    : screen_(std::move(screen)), directory_(std::move(directory)) {
  // The callback only marks a snapshot due; drawing waits for write_if_due so it sees the views
  // after the main loop's queued changes.
  timer_ =
      plat::dispatch::Timer::schedule(1.0, true, [this](plat::dispatch::Timer&) { due_ = true; });
}

// The timer's callback holds a raw `this`, so the timer is invalidated before the object goes.
ScreenSnapshots::~ScreenSnapshots() { timer_->invalidate(); }

std::optional<plat::gfx::Image> ScreenSnapshots::draw() const {
  plat::gfx::ImageContext context(screen_->bounds().size);
  if (context.canvas() == nullptr) return std::nullopt;
  // The canvas starts black, so any area no view covers shows black.
  fill(*context.canvas(), screen_->bounds(), plat::gfx::Color::black());
  // The root is drawn at minus its own frame origin, which puts the screen's top-left at the
  // canvas origin.
  TreePainter(*context.canvas())
      .paint_view(*screen_, {-screen_->frame().origin.x, -screen_->frame().origin.y});
  return context.image();
}

void ScreenSnapshots::write_if_due() {
  if (!due_) return;
  due_ = false;
  write_snapshot();
}

void ScreenSnapshots::write_last() {
  // The timer is stopped first, so no snapshot falls due after this one.
  timer_->invalidate();
  due_ = false;
  write_snapshot();
}

void ScreenSnapshots::write_snapshot() {
  // After the first error, no more snapshots are drawn.
  if (error_) return;
  auto image = draw();
  if (!image) {
    error_ = plat::base::Error("molk_demo", plat::base::code::invalid_state,
                               "the screen could not be drawn");
    return;
  }
  auto png = plat::gfx::png_data(*image);
  if (!png) {
    error_ = png.error();
    return;
  }
  char name[32];
  // The number comes from the count of successful writes, so the fourth write is
  // snapshot-0004.png.
  std::snprintf(name, sizeof name, "snapshot-%04d.png", written_ + 1);
  if (auto status = write_file(directory_ + "/" + name, *png); !status) {
    error_ = status.error();
    // A failed write also stops the timer; after a failed drawing or encoding the timer keeps
    // ticking, but every later call returns at the error check.
    timer_->invalidate();
    return;
  }
  ++written_;
}

}  // namespace molk_demo

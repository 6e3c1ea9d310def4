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
  if (!rgba || color.alpha() <= 0) return;
  const cv::Mat pixel(
      1, 1, CV_8UC4,
      cv::Scalar(rgba->red * 255, rgba->green * 255, rgba->blue * 255, color.alpha() * 255));
  canvas.draw(plat::gfx::from_mat(pixel), rect);
}

void stroke(plat::gfx::Canvas& canvas, const Rect& rect, double width,
            const plat::gfx::Color& color) {
  if (width <= 0) return;
  const Rect r = rect.standardized();
  fill(canvas, {{r.min_x(), r.min_y()}, {r.width(), width}}, color);
  fill(canvas, {{r.min_x(), r.max_y() - width}, {r.width(), width}}, color);
  fill(canvas, {{r.min_x(), r.min_y()}, {width, r.height()}}, color);
  fill(canvas, {{r.max_x() - width, r.min_y()}, {width, r.height()}}, color);
}

// The picture cropped to the rectangle's proportions about its centre, drawn over it.
void draw_aspect_fill(plat::gfx::Canvas& canvas, const plat::gfx::Image& picture,
                      const Rect& rect) {
  const cv::Mat pixels = plat::gfx::to_mat(picture, true);
  const Rect r = rect.standardized();
  if (pixels.empty() || r.width() <= 0 || r.height() <= 0) return;
  const double scale = std::max(r.width() / pixels.cols, r.height() / pixels.rows);
  const int w = std::min(pixels.cols, static_cast<int>(r.width() / scale + 0.5));
  const int h = std::min(pixels.rows, static_cast<int>(r.height() / scale + 0.5));
  const cv::Rect crop((pixels.cols - w) / 2, (pixels.rows - h) / 2, w, h);
  canvas.draw(plat::gfx::from_mat(pixels(crop)), r);
}

class TreePainter {
 public:
  TreePainter(plat::gfx::Canvas& canvas, const std::optional<plat::gfx::Image>& picture)
      : canvas_(canvas), picture_(picture) {}

  // The view at `offset` (its superview's origin on the canvas), seen through `alpha`.
  void paint_view(const plat::ui::View& view, Point offset, double alpha = 1) {
    alpha *= view.alpha();
    if (view.is_hidden() || alpha <= 0) return;
    const Rect frame = moved(view.frame(), offset);
    if (auto background = view.background_color()) fill(canvas_, frame, faded(*background, alpha));
    paint_layer_contents(*view.layer(), frame, alpha);
    for (const auto& subview : view.subviews()) paint_view(*subview, frame.origin, alpha);
  }

 private:
  static plat::gfx::Color faded(const plat::gfx::Color& color, double alpha) {
    return color.with_alpha(color.alpha() * alpha);
  }

  // The layer's own look over `frame`, then its sublayers.
  void paint_layer_contents(const plat::ui::Layer& layer, const Rect& frame, double alpha) {
    if (dynamic_cast<const plat::capture::PreviewLayer*>(&layer) != nullptr && picture_) {
      draw_aspect_fill(canvas_, *picture_, frame);
    }
    if (auto border = layer.border_color()) {
      stroke(canvas_, frame, layer.border_width(), faded(*border, alpha));
    }
    for (const auto& sublayer : layer.sublayers()) {
      paint_layer_contents(*sublayer, moved(sublayer->frame(), frame.origin), alpha);
    }
  }

  plat::gfx::Canvas& canvas_;
  const std::optional<plat::gfx::Image>& picture_;
};

}  // namespace

ScreenSnapshots::ScreenSnapshots(std::shared_ptr<plat::ui::View> screen, std::string directory)
    : screen_(std::move(screen)), directory_(std::move(directory)) {
  timer_ =
      plat::dispatch::Timer::schedule(1.0, true, [this](plat::dispatch::Timer&) { write_now(); });
}

ScreenSnapshots::~ScreenSnapshots() { timer_->invalidate(); }

void ScreenSnapshots::set_camera_picture(plat::gfx::Image picture) {
  camera_picture_ = std::move(picture);
}

std::optional<plat::gfx::Image> ScreenSnapshots::draw() const {
  plat::gfx::ImageContext context(screen_->bounds().size);
  if (context.canvas() == nullptr) return std::nullopt;
  fill(*context.canvas(), screen_->bounds(), plat::gfx::Color::black());
  TreePainter(*context.canvas(), camera_picture_)
      .paint_view(*screen_, {-screen_->frame().origin.x, -screen_->frame().origin.y});
  return context.image();
}

void ScreenSnapshots::write_now() {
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
  std::snprintf(name, sizeof name, "snapshot-%04d.png", written_ + 1);
  if (auto status = write_file(directory_ + "/" + name, *png); !status) {
    error_ = status.error();
    timer_->invalidate();
    return;
  }
  ++written_;
}

}  // namespace molk_demo

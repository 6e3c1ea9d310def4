/*
 * Offers an offscreen RGBA canvas of a requested point size, at one pixel per point, plus a
 * per-thread stack of current canvases. Contexts and scopes push onto that stack when constructed
 * and remove themselves when destroyed. image() copies the canvas into a new image. A context gets
 * no canvas when its size is bad or too large, or when a simulated failure is pending for its
 * seam.
 */
#include <plat/gfx/image_context.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "gfx/sim_state.h"

namespace plat::gfx {
namespace {

constexpr double largest_side = 32768;
constexpr double largest_area = 1 << 26;  // pixels: 256 MiB of RGBA

thread_local std::vector<Canvas*> current_stack;

void push_current(Canvas* canvas) { current_stack.push_back(canvas); }

void pop_current(Canvas* canvas) {
  // Removes the newest matching entry wherever it sits, so scopes that end out of order leave the
  // other entries in place.
  const auto it = std::find(current_stack.rbegin(), current_stack.rend(), canvas);
  if (it != current_stack.rend()) current_stack.erase(std::next(it).base());
}

std::optional<int> pixel_extent(double points) {
  if (!std::isfinite(points) || points <= 0 || points > largest_side) return std::nullopt;
  const double whole = std::round(points);
  // Values within 1e-9 of a whole number round to it, and all others round up. For example,
  // 10.0000000001 gives 10 and 10.2 gives 11.
  const double pixels = std::abs(points - whole) <= 1e-9 ? whole : std::ceil(points);
  if (pixels < 1) return std::nullopt;
  return static_cast<int>(pixels);
}

class ContextCanvas final : public Canvas {
 public:
  ContextCanvas(int width, int height)
      : Canvas(cv::Mat(height, width, CV_8UC4, cv::Scalar::all(0)), Layout::rgba, {}) {}
  // Makes a deep copy, so later drawing leaves earlier images unchanged.
  cv::Mat snapshot() const { return target().clone(); }
};

}  // namespace

ImageContext::ImageContext(geo::Size size) {
  const auto w = pixel_extent(size.width), h = pixel_extent(size.height);
  if (!w || !h || double(*w) * double(*h) > largest_area) return;
  if (sim_state::take_failure(sim_state::Seam::image_context)) return;
  canvas_ = std::make_unique<ContextCanvas>(*w, *h);
  push_current(canvas_.get());
}

ImageContext::~ImageContext() {
  if (canvas_) pop_current(canvas_.get());
}

std::optional<Image> ImageContext::image() const {
  if (!canvas_) return std::nullopt;
  if (sim_state::take_failure(sim_state::Seam::context_image)) return std::nullopt;
  return Image::from_bitmap(Bitmap::make(static_cast<const ContextCanvas&>(*canvas_).snapshot()));
}

Canvas* ImageContext::current() { return current_stack.empty() ? nullptr : current_stack.back(); }

ImageContext::Scope::Scope(Canvas& canvas) : canvas_(&canvas) { push_current(canvas_); }
ImageContext::Scope::~Scope() { pop_current(canvas_); }

}  // namespace plat::gfx

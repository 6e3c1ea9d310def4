/*
 * Implements the card detector in two stages. The background entry throttles frames, runs the
 * model and queues the detections to the main queue. There the evaluation maps each box into
 * preview-layer space, draws the debug annotations, groups detections by label, computes the
 * verdict and reports to the delegate. The arena ratio serves both the verdict and the debug
 * label. It is the smallest pairwise product of the distances from the first corner box's origin
 * to the next three, divided by the guide frame's area. Construction and destruction keep every
 * view operation on the main queue.
 */
#include "controller/object_detection.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <plat/clock/clock.h>
#include <plat/dispatch/queue.h>
#include <plat/dispatch/release_on_main.h>
#include <plat/dispatch/thread_check.h>
#include <plat/log/log.h>
#include <plat/ui/label.h>

#include <molk_zuzo/controller/id_card_type.h>

#include "controller/ui_utilities.h"

namespace molk_zuzo {

namespace geo = plat::geo;
namespace gfx = plat::gfx;
namespace ui = plat::ui;

namespace {

// The corner span must exceed this fraction, so a ratio of exactly 0.3 fails.
constexpr double arena_minimum_ratio = 0.3;

// The score in whole percent: score x 100 in single precision, truncated (0.59 gives 58).
// Scores so large that the percentage leaves the integer range saturate.
int whole_percent(float score) {
  const float percent = score * 100.0f;
  // These checks run before the cast because converting NaN, or a float outside the int range, to
  // int is undefined. 2147483648 is 2^31, the first float past INT_MAX.
  if (std::isnan(percent)) return 0;
  if (percent >= 2147483648.0f) return std::numeric_limits<int>::max();
  if (percent <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(percent);
}

geo::Point centre(const geo::Rect& r) {
  // Used for the landmark points, so it works on image-pixel boxes: the origin plus half the
  // absolute size.
  return {r.origin.x + std::abs(r.width()) * 0.5, r.origin.y + std::abs(r.height()) * 0.5};
}

int64_t monotonic_microseconds() {
  // Media-clock seconds, rounded to whole microseconds, for the admission throttle.
  return static_cast<int64_t>(std::llround(plat::clock::media_now() * 1e6));
}

}  // namespace

std::shared_ptr<ObjectDetection> ObjectDetection::make(
    std::shared_ptr<plat::ui::View> view_parent, geo::Rect frame_correct,
    std::shared_ptr<plat::capture::PreviewLayer> preview_layer, int percent_object_valid) {
  plat::dispatch::check_main_thread("ObjectDetection::make: main queue");
  return std::shared_ptr<ObjectDetection>(new ObjectDetection(
      std::move(view_parent), frame_correct, std::move(preview_layer), percent_object_valid));
}

// The handler is built for MobileNetSSD with its labels. A null handler is tolerated, because
// run_model_signle then simply yields no result.
ObjectDetection::ObjectDetection(std::shared_ptr<plat::ui::View> view_parent,
                                 geo::Rect frame_correct,
                                 std::shared_ptr<plat::capture::PreviewLayer> preview_layer,
                                 int percent_object_valid)
    : model_data_handler_(
          ModelDataHandler::make(MobileNetSSD::model_info, MobileNetSSD::labels_info, 1)),
      frame_correct_(frame_correct),
      percent_object_valid_(percent_object_valid),
      view_parent_(std::move(view_parent)),
      preview_layer_(std::move(preview_layer)) {
  plat::log::print("khoi tao modelDataHandler");
  annotation_overlay_view_ = UIUtilities::make_annotation_overlay();
  // The overlay is sized to the parent's bounds once. Without a parent it stays zero-sized and
  // unattached.
  if (view_parent_) {
    annotation_overlay_view_->set_frame(view_parent_->bounds());
    view_parent_->add_subview(annotation_overlay_view_);
  }
}

ObjectDetection::~ObjectDetection() {
  plat::log::print("deinit ObjectTracking");
  // The last holder may be the frame path: views are touched, and end, on the main queue only.
  plat::dispatch::Queue::main()->async(
      [overlay = std::move(annotation_overlay_view_)] { overlay->remove_from_superview(); });
  plat::dispatch::release_on_main(std::move(view_parent_), std::move(preview_layer_));
}

bool ObjectDetection::run_model_signle(plat::gfx::PixelBuffer& on_pixel_buffer,
                                       const plat::gfx::Image& image) {
  // The guard spans the whole frame, covering the admission time, result_ and the model run.
  const auto frame = frame_section_.enter("ObjectDetection::run_model_signle: one frame at a time");
  const int64_t now = monotonic_microseconds();
  constexpr auto delay_us = static_cast<int64_t>(delay_between_inferences_ms * 1000);
  // Rejected frames leave the admission time unchanged. Example: previous 1 000 000, now 1 150
  // 000, difference 150 000 below 200 000, so the frame is refused and the window still runs from
  // the last admitted start.
  if (previous_inference_time_us_ && now - *previous_inference_time_us_ < delay_us) return false;
  // Recorded before the model runs, so a slow run does not push the next admission later.
  previous_inference_time_us_ = now;

  // Overwritten on every admitted frame. With no handler or a failed run it becomes empty, and
  // nothing is queued.
  result_ = model_data_handler_ ? model_data_handler_->run_model(on_pixel_buffer) : std::nullopt;
  if (!result_) return false;
  get_info_of_detected_objects(result_->inferences, image, on_pixel_buffer.width(),
                               on_pixel_buffer.height());
  return true;
}

void ObjectDetection::set_delegate(std::weak_ptr<ObjectDetectionDelegate> delegate) {
  plat::dispatch::check_main_thread("ObjectDetection::set_delegate: main queue");
  delegate_ = std::move(delegate);
}

bool ObjectDetection::show_debug() const {
  plat::dispatch::check_main_thread("ObjectDetection::show_debug: main queue");
  return show_debug_;
}

void ObjectDetection::set_show_debug(bool show_debug) {
  plat::dispatch::check_main_thread("ObjectDetection::set_show_debug: main queue");
  show_debug_ = show_debug;
}

geo::Rect ObjectDetection::frame_correct() const {
  plat::dispatch::check_main_thread("ObjectDetection::frame_correct: main queue");
  return frame_correct_;
}

void ObjectDetection::set_frame_correct(geo::Rect frame_correct) {
  plat::dispatch::check_main_thread("ObjectDetection::set_frame_correct: main queue");
  frame_correct_ = frame_correct;
}

void ObjectDetection::get_info_of_detected_objects(std::vector<Inference> on_inferences,
                                                   plat::gfx::Image image, double width,
                                                   double height) {
  plat::dispatch::Queue::main()->async(
      [self = shared_from_this(), inferences = std::move(on_inferences), image, width, height] {
        self->evaluate(inferences, image, width, height);
      });
}

void ObjectDetection::evaluate(const std::vector<Inference>& inferences,
                               const plat::gfx::Image& image, double width, double height) {
  // The previous evaluation's annotations are cleared first, whether or not debug is on.
  remove_detection_annotations();
  std::vector<PointDetect> points;
  points.reserve(inferences.size());
  for (const auto& inference : inferences) {
    const geo::Rect& r = inference.rect;
    // Normalizes the pixel box to unit coordinates for the preview layer. For example, x = 320 in
    // a 640-wide frame gives 0.5. standardized() makes the mapped width and height non-negative.
    const geo::Rect unit{r.origin.x / width, r.origin.y / height, r.width() / width,
                         r.height() / height};
    points.push_back({preview_layer_->layer_rect_for_metadata_rect(unit).standardized(),
                      whole_percent(inference.confidence), r, inference.class_name});
  }

  if (show_debug_) {
    for (const auto& point : points) {
      add_annotation_label(point.frame,
                           std::to_string(point.confidence) + "% - " + point.class_name,
                           gfx::Color::black().with_alpha(0.2));
      UIUtilities::add_rectangle(point.frame, *annotation_overlay_view_, gfx::Color::cyan());
    }
  }

  std::vector<const PointDetect*> corners, symbols, fingers;
  std::optional<std::string> card_type;
  geo::Rect card_box = geo::Rect::zero();
  for (const auto& point : points) {
    // Each detection joins at most one group. A later card-type detection replaces an earlier
    // one's type and box. Unknown labels still count in the verdict.
    if (point.class_name == "corner") {
      corners.push_back(&point);
    } else if (point.class_name == "symbol") {
      symbols.push_back(&point);
    } else if (point.class_name == "finger") {
      fingers.push_back(&point);
    } else if (id_card_type_from_string(point.class_name)) {
      card_type = point.class_name;
      card_box = point.frame;
    }
  }

  std::vector<geo::Rect> corner_frames;
  for (const auto* corner : corners) corner_frames.push_back(corner->frame);
  // When no card-type detection exists, the debug label is anchored to the zero rect.
  draw_arena(corner_frames, card_box);

  bool valid;
  // Order matters: one weak detection fails the frame outright. For example, with a threshold of
  // 60, a single box at 58 gives false however good the corners are.
  if (std::any_of(points.begin(), points.end(),
                  [&](const PointDetect& p) { return p.confidence < percent_object_valid_; })) {
    valid = false;
  } else if (points.empty()) {
    valid = false;
  } else if (std::all_of(points.begin(), points.end(),
                         [&](const PointDetect& p) { return frame_correct_.contains(p.frame); })) {
    valid = false;
  } else {
    // Reached only when at least one box is not wholly inside the guide frame.
    valid = caculator_arena(corner_frames);
  }

  std::vector<geo::Point> landmarks;
  // Landmarks use frame_of_ai, the image-pixel box, not the preview-layer box.
  for (const auto* group : {&corners, &fingers, &symbols})
    for (const auto* point : *group) landmarks.push_back(centre(point->frame_of_ai));

  // Reported on every evaluation, whatever the verdict, as long as the delegate still exists.
  if (auto delegate = delegate_.lock())
    delegate->object_detection_id_card_valid(valid, std::move(landmarks), card_type, image);
}

bool ObjectDetection::caculator_arena(const std::vector<geo::Rect>& corners) const {
  const auto ratio = arena_ratio(corners);
  // No ratio counts as a failure.
  return ratio && *ratio > arena_minimum_ratio;
}

std::optional<double> ObjectDetection::arena_ratio(const std::vector<geo::Rect>& corners) const {
  // Only the first four corners count; any further corners are ignored.
  if (corners.size() < 4) return std::nullopt;
  const geo::Point& p0 = corners[0].origin;
  const double s1 = std::hypot(corners[1].origin.x - p0.x, corners[1].origin.y - p0.y);
  const double s2 = std::hypot(corners[2].origin.x - p0.x, corners[2].origin.y - p0.y);
  const double s3 = std::hypot(corners[3].origin.x - p0.x, corners[3].origin.y - p0.y);
  // The guide frame's area counts its sides as lengths, whichever corner its origin names. A
  // guide frame without area would make any card look infinitely large: it accepts nothing.
  const double area = frame_correct_.area();
  if (!(area > 0)) return std::nullopt;
  // The corner box origins of a rectangle give two sides and a diagonal, and the smallest product
  // is side by side. Example: (0,0), (100,0), (100,50), (0,50) give 100, 111.8 and 50. The
  // products are 11180, 5590 and 5000, so the minimum is 5000. Against a guide area of 10000 the
  // ratio is 0.5, which passes.
  const double ratio = std::min({s1 * s2, s2 * s3, s1 * s3}) / area;
  if (!std::isfinite(ratio)) return std::nullopt;
  return ratio;
}

void ObjectDetection::draw_arena(const std::vector<geo::Rect>& corners, const geo::Rect& card) {
  // Nothing is drawn without four corners or with debug off.
  if (corners.size() < 4 || !show_debug_) return;
  const auto ratio = arena_ratio(corners);
  // The ratio becomes a truncated percentage: an overflow shows as INT32_MAX, and no ratio shows
  // as 0.
  const int percent =
      ratio ? geo::truncate_to_int32(*ratio * 100).value_or(std::numeric_limits<int32_t>::max())
            : 0;
  // A 20-high label a third of the way down the card-type box.
  add_annotation_label({card.origin.x, card.origin.y + card.height() / 3, card.width(), 20},
                       "Percent arena card: " + std::to_string(percent) + "%",
                       gfx::Color::green().with_alpha(0.2));
}

void ObjectDetection::remove_detection_annotations() {
  UIUtilities::remove_annotations(*annotation_overlay_view_);
}

void ObjectDetection::add_annotation_label(const geo::Rect& frame, std::string text,
                                           const gfx::Color& background) {
  // The labels go into the overlay, so the next evaluation's remove_detection_annotations clears
  // them.
  auto label = ui::Label::make(frame);
  label->set_text(std::move(text));
  label->set_text_alignment(ui::TextAlignment::center);
  label->set_background_color(background);
  label->set_text_color(gfx::Color::white());
  label->set_number_of_lines(0);
  label->set_adjusts_font_size_to_fit_width(true);
  annotation_overlay_view_->add_subview(std::move(label));
}

}  // namespace molk_zuzo

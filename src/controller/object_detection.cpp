#include "controller/object_detection.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plat/clock/clock.h"
#include "plat/dispatch/queue.h"
#include "plat/log/log.h"

namespace molk_zuzo {

namespace geo = plat::geo;

namespace {

constexpr double arena_minimum_ratio = 0.3;

bool is_card_type(const std::string& label) {
  return label == "cmnd_mt" || label == "cmnd_ms" || label == "cccd_mt" || label == "cccd_ms" ||
         label == "cccd_chip_mt" || label == "cccd_chip_ms";
}

// The score in whole percent: score x 100 in single precision, truncated (0.59 gives 58).
// Scores so large that the percentage leaves the integer range saturate.
int whole_percent(float score) {
  const float percent = score * 100.0f;
  if (std::isnan(percent)) return 0;
  if (percent >= 2147483648.0f) return std::numeric_limits<int>::max();
  if (percent <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(percent);
}

geo::Point centre(const geo::Rect& r) {
  return {r.origin.x + std::abs(r.width()) * 0.5, r.origin.y + std::abs(r.height()) * 0.5};
}

int64_t monotonic_microseconds() {
  return static_cast<int64_t>(std::llround(plat::clock::media_now() * 1e6));
}

}  // namespace

std::shared_ptr<ObjectDetection> ObjectDetection::make(
    std::shared_ptr<plat::ui::View> view_parent, geo::Rect frame_correct,
    std::shared_ptr<plat::capture::PreviewLayer> preview_layer, int percent_object_valid) {
  return std::shared_ptr<ObjectDetection>(new ObjectDetection(
      std::move(view_parent), frame_correct, std::move(preview_layer), percent_object_valid));
}

ObjectDetection::ObjectDetection(std::shared_ptr<plat::ui::View> view_parent,
                                 geo::Rect frame_correct,
                                 std::shared_ptr<plat::capture::PreviewLayer> preview_layer,
                                 int percent_object_valid)
    : model_data_handler_(
          ModelDataHandler::make(MobileNetSSD::model_info, MobileNetSSD::labels_info, 1)),
      frame_correct_(frame_correct),
      view_parent_(std::move(view_parent)),
      preview_layer_(std::move(preview_layer)),
      percent_object_valid_(percent_object_valid) {
  plat::log::print("khoi tao modelDataHandler");
}

ObjectDetection::~ObjectDetection() { plat::log::print("deinit ObjectTracking"); }

void ObjectDetection::run_model_signle(plat::gfx::PixelBuffer& on_pixel_buffer,
                                       const plat::gfx::Image& image) {
  const int64_t now = monotonic_microseconds();
  constexpr auto delay_us = static_cast<int64_t>(delay_between_inferences_ms * 1000);
  if (previous_inference_time_us_ && now - *previous_inference_time_us_ < delay_us) return;
  previous_inference_time_us_ = now;

  result_ = model_data_handler_ ? model_data_handler_->run_model(on_pixel_buffer) : std::nullopt;
  if (!result_) return;
  get_info_of_detected_objects(result_->inferences, image, on_pixel_buffer.width(),
                               on_pixel_buffer.height());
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
  std::vector<PointDetect> points;
  points.reserve(inferences.size());
  for (const auto& inference : inferences) {
    const geo::Rect& r = inference.rect;
    const geo::Rect unit{r.origin.x / width, r.origin.y / height, r.width() / width,
                         r.height() / height};
    points.push_back({preview_layer_->layer_rect_for_metadata_rect(unit).standardized(),
                      whole_percent(inference.confidence), r, inference.class_name});
  }

  std::vector<const PointDetect*> corners, symbols, fingers;
  std::optional<std::string> card_type;
  for (const auto& point : points) {
    if (point.class_name == "corner") {
      corners.push_back(&point);
    } else if (point.class_name == "symbol") {
      symbols.push_back(&point);
    } else if (point.class_name == "finger") {
      fingers.push_back(&point);
    } else if (is_card_type(point.class_name)) {
      card_type = point.class_name;
    }
  }

  std::vector<geo::Rect> corner_frames;
  for (const auto* corner : corners) corner_frames.push_back(corner->frame);

  bool valid;
  if (std::any_of(points.begin(), points.end(),
                  [&](const PointDetect& p) { return p.confidence < percent_object_valid_; })) {
    valid = false;
  } else if (points.empty()) {
    valid = false;
  } else if (std::all_of(points.begin(), points.end(),
                         [&](const PointDetect& p) { return frame_correct_.contains(p.frame); })) {
    valid = false;
  } else {
    valid = caculator_arena(corner_frames);
  }

  std::vector<geo::Point> landmarks;
  for (const auto* group : {&corners, &fingers, &symbols})
    for (const auto* point : *group) landmarks.push_back(centre(point->frame_of_ai));

  if (auto delegate = delegate_.lock())
    delegate->object_detection_id_card_valid(valid, std::move(landmarks), card_type, image);
}

bool ObjectDetection::caculator_arena(const std::vector<geo::Rect>& corners) const {
  if (corners.size() < 4) return false;
  const geo::Point& p0 = corners[0].origin;
  const double s1 = std::hypot(corners[1].origin.x - p0.x, corners[1].origin.y - p0.y);
  const double s2 = std::hypot(corners[2].origin.x - p0.x, corners[2].origin.y - p0.y);
  const double s3 = std::hypot(corners[3].origin.x - p0.x, corners[3].origin.y - p0.y);
  // A guide frame without area would make any card look infinitely large: it accepts nothing.
  const double area = frame_correct_.width() * frame_correct_.height();
  if (!(area > 0)) return false;
  const double ratio = std::min({s1 * s2, s2 * s3, s1 * s3}) / area;
  return std::isfinite(ratio) && ratio > arena_minimum_ratio;
}

}  // namespace molk_zuzo

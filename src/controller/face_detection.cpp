/*
 * Runs face detection on camera frames, keeps the largest face found and reports to the delegate.
 * A face is valid when its angles are within the head limits, both eyes reach the open threshold,
 * and its preview-layer rectangle lies inside the correct frame. vision_image submits the sample
 * buffer, and the detector's callback holds this object weakly and calls process_the_image. That
 * method either reports an invalid empty result or judges the chosen face. Debug rectangles and
 * contour dots go into an overlay view created lazily and added to the parent view in the
 * constructor.
 */
#include "controller/face_detection.h"

#include <cmath>
#include <utility>

#include <plat/dispatch/queue.h>
#include <plat/dispatch/release_on_main.h>
#include <plat/dispatch/thread_check.h>
#include <plat/gfx/color.h>
#include <plat/gfx/pixel_buffer.h>
#include <plat/log/log.h>

#include "controller/ui_utilities.h"

namespace molk_zuzo {

namespace face = plat::face;
namespace geo = plat::geo;
namespace gfx = plat::gfx;
namespace ui = plat::ui;

namespace {

// Each Euler angle must lie in [-20, 20], bounds included.
constexpr double max_head_angle = 20;
// Both eye-open probabilities must be at least this value for the face to be valid.
constexpr double min_eye_open_probability = 0.2;

// The detector is built once from these options, in the constructor's initialiser list.
face::Options detector_options() {
  face::Options options;
  options.performance = face::PerformanceMode::fast;
  options.classification = face::ClassificationMode::all;
  return options;
}

bool within_head_limits(double angle) { return -max_head_angle <= angle && angle <= max_head_angle; }

// Pairs a contour with the colour its dots are drawn in.
struct ContourStyle {
  face::ContourType type;
  gfx::Color color;
};

// The contours drawn, in drawing order; the cheeks are left out.
const std::vector<ContourStyle>& drawn_contours() {
  // Built once, on the first call; initialisation of a function-local static is thread-safe in
  // C++.
  static const std::vector<ContourStyle> styles = {
      {face::ContourType::face, gfx::Color::blue()},
      {face::ContourType::left_eyebrow_top, gfx::Color::orange()},
      {face::ContourType::left_eyebrow_bottom, gfx::Color::orange()},
      {face::ContourType::right_eyebrow_top, gfx::Color::orange()},
      {face::ContourType::right_eyebrow_bottom, gfx::Color::orange()},
      {face::ContourType::left_eye, gfx::Color::cyan()},
      {face::ContourType::right_eye, gfx::Color::cyan()},
      {face::ContourType::upper_lip_top, gfx::Color::red()},
      {face::ContourType::upper_lip_bottom, gfx::Color::red()},
      {face::ContourType::lower_lip_top, gfx::Color::red()},
      {face::ContourType::lower_lip_bottom, gfx::Color::red()},
      {face::ContourType::nose_bridge, gfx::Color::yellow()},
      {face::ContourType::nose_bottom, gfx::Color::yellow()},
  };
  return styles;
}

}  // namespace

std::shared_ptr<FaceDetection> FaceDetection::make(std::shared_ptr<ui::View> view_parent, geo::Rect correct_frame,
                                                   std::shared_ptr<plat::capture::PreviewLayer> preview_layer) {
  plat::dispatch::check_main_thread("FaceDetection::make: main queue");
  return std::shared_ptr<FaceDetection>(
      new FaceDetection(std::move(view_parent), correct_frame, std::move(preview_layer)));
}

FaceDetection::FaceDetection(std::shared_ptr<ui::View> view_parent, geo::Rect correct_frame,
                             std::shared_ptr<plat::capture::PreviewLayer> preview_layer)
    : correct_frame_(correct_frame),
      options_(detector_options()),
      face_detector_(face::Detector::make(options_)),
      view_parent_(std::move(view_parent)),
      preview_layer_(std::move(preview_layer)) {
  // Calling the accessor creates the overlay, so it exists before it is sized to the parent's
  // bounds and added as its subview.
  ui::View& overlay = annotation_overlay_view();
  overlay.set_frame(view_parent_->bounds());
  view_parent_->add_subview(annotation_overlay_view_);
}

FaceDetection::~FaceDetection() {
  plat::log::print("deinit FaceTracking");
  // The last reference may go on any queue; views are touched, and end, on the main queue only.
  plat::dispatch::Queue::main()->async([overlay = std::move(annotation_overlay_view_)] {
    if (overlay) overlay->remove_from_superview();
  });
  plat::dispatch::release_on_main(std::move(view_parent_), std::move(preview_layer_));
}

void FaceDetection::set_delegate(std::weak_ptr<FaceDetectionProtocol> delegate) {
  plat::dispatch::check_main_thread("FaceDetection::set_delegate: main queue");
  delegate_ = std::move(delegate);
}

bool FaceDetection::show_debug() const {
  plat::dispatch::check_main_thread("FaceDetection::show_debug: main queue");
  return show_debug_;
}

void FaceDetection::set_show_debug(bool show_debug) {
  plat::dispatch::check_main_thread("FaceDetection::set_show_debug: main queue");
  show_debug_ = show_debug;
}

geo::Rect FaceDetection::correct_frame() const {
  plat::dispatch::check_main_thread("FaceDetection::correct_frame: main queue");
  return correct_frame_;
}

void FaceDetection::set_correct_frame(geo::Rect correct_frame) {
  plat::dispatch::check_main_thread("FaceDetection::set_correct_frame: main queue");
  correct_frame_ = correct_frame;
}

bool FaceDetection::vision_image(const plat::media::SampleBufferRef& sample_buffer, const gfx::Image& image,
                                 plat::capture::Position camera_position) {
  // A null sample buffer, or one without an image buffer, returns false without calling the
  // detector, so no answer will follow for that frame.
  const std::shared_ptr<gfx::PixelBuffer> pixels = sample_buffer ? sample_buffer->image_buffer() : nullptr;
  if (!pixels) {
    plat::log::print("Failed to get image buffer from sample buffer.");
    return false;
  }
  const face::Input input{sample_buffer, UIUtilities::image_orientation(camera_position)};
  // The buffer's dimensions are captured so the callback can normalise face coordinates to the 0
  // to 1 range.
  const double width = pixels->width();
  const double height = pixels->height();
  face_detector_->process(
      input, [weak = weak_from_this(), image, width, height](std::optional<std::vector<face::Face>> faces,
                                                             std::optional<plat::base::Error> error) {
        // The weak capture lets this object be destroyed while a request is pending; a late answer
        // is then only logged.
        const auto self = weak.lock();
        if (!self) {
          plat::log::print("Self is nil!");
          return;
        }
        self->process_the_image(faces, error, image, width, height);
      });
  return true;
}

void FaceDetection::process_the_image(const std::optional<std::vector<face::Face>>& faces,
                                      const std::optional<plat::base::Error>& error, const gfx::Image& image,
                                      double width, double height) {
  // An error, a missing list or an empty list all take the invalid path below, which clears old
  // annotations and reports a default FaceInvalid.
  if (!error && faces && !faces->empty()) {
    get_info_of_detected_faces(*faces, image, width, height);
    return;
  }
  remove_detection_annotations();
  // The delegate is locked separately for each report, so the second one is skipped if the
  // delegate has gone in between.
  if (const auto delegate = delegate_.lock()) delegate->face_detection_result_valid(false, image);
  if (const auto delegate = delegate_.lock()) delegate->face_detection_result_detected(FaceInvalid{});
}

void FaceDetection::get_info_of_detected_faces(const std::vector<face::Face>& faces, const gfx::Image& image,
                                               double width, double height) {
  remove_detection_annotations();
  // The largest frame area wins; with equal areas the earlier face stays, because the comparison
  // is strict.
  const face::Face* chosen = &faces.front();
  for (const face::Face& f : faces) {
    if (f.frame.width() * f.frame.height() > chosen->frame.width() * chosen->frame.height()) chosen = &f;
  }
  const face::Face face = *chosen;
  // Example: a face at x 480 in a 1920-wide buffer becomes 0.25 in metadata units before it is
  // converted into layer coordinates.
  const geo::Rect unit{face.frame.origin.x / width, face.frame.origin.y / height, face.frame.width() / width,
                       face.frame.height() / height};
  // Standardising makes the width and height non-negative, so the origin is the rectangle's
  // minimum corner.
  const geo::Rect in_layer = preview_layer_->layer_rect_for_metadata_rect(unit).standardized();
  const bool valid = is_valid(face, in_layer);

  // Detected is reported before valid, carrying the chosen face's three angles and both eye
  // probabilities.
  if (const auto delegate = delegate_.lock()) {
    delegate->face_detection_result_detected({true, face.euler_x, face.euler_y, face.euler_z,
                                              face.right_eye_open, face.left_eye_open});
  }
  if (const auto delegate = delegate_.lock()) delegate->face_detection_result_valid(valid, image);

  // The rectangle is drawn on the main queue, and only while show_debug_ is set; the contours
  // below are added without checking that flag.
  plat::dispatch::Queue::main()->async([weak = weak_from_this(), in_layer, valid] {
    const auto self = weak.lock();
    if (!self || !self->show_debug_) return;
    UIUtilities::add_rectangle(in_layer, self->annotation_overlay_view(),
                               valid ? gfx::Color::green() : gfx::Color::red());
  });
  add_contours(face, width, height);
}

bool FaceDetection::is_valid(const face::Face& face, const geo::Rect& in_layer) const {
  if (!within_head_limits(face.euler_x) || !within_head_limits(face.euler_y) || !within_head_limits(face.euler_z))
    return false;
  // The negated form makes a NaN probability fail as well.
  if (!(face.right_eye_open >= min_eye_open_probability) || !(face.left_eye_open >= min_eye_open_probability))
    return false;
  // A rectangle with a missing coordinate fails like any other missing value.
  const bool finite = std::isfinite(in_layer.origin.x) && std::isfinite(in_layer.origin.y) &&
                      std::isfinite(in_layer.width()) && std::isfinite(in_layer.height());
  // Valid only when the rectangle needs no shift on either axis to fit inside correct_frame_.
  return finite && is_rect_visible_in_view(in_layer, correct_frame_) == geo::Point{0, 0};
}

geo::Point FaceDetection::is_rect_visible_in_view(const geo::Rect& rect, const geo::Rect& in_rect) {
  if (in_rect.contains(rect)) return {0, 0};
  // Far edges from the standardised rectangles: min plus the length of the side.
  const auto right = [](const geo::Rect& r) { return r.min_x() + std::abs(r.width()); };
  const auto bottom = [](const geo::Rect& r) { return r.min_y() + std::abs(r.height()); };
  geo::Point offset{0, 0};
  // On each axis, a rectangle past the near edge gets the gap to that edge; only otherwise is a
  // far-edge overhang measured. Example: x from 10 to 110 against 20 to 100 gives offset.x 10, and
  // the right overhang is not counted.
  if (rect.min_x() < in_rect.min_x()) {
    offset.x = in_rect.min_x() - rect.min_x();
  } else if (right(rect) > right(in_rect)) {
    offset.x = right(rect) - right(in_rect);
  }
  if (rect.min_y() < in_rect.min_y()) {
    offset.y = in_rect.min_y() - rect.min_y();
  } else if (bottom(rect) > bottom(in_rect)) {
    offset.y = bottom(rect) - bottom(in_rect);
  }
  return offset;
}

void FaceDetection::add_contours(const face::Face& face, double width, double height) {
  for (const ContourStyle& style : drawn_contours()) {
    for (const geo::Point& p : face.contour(style.type)) {
      // Contour points are divided by the buffer size into the 0 to 1 device range, then mapped
      // into the layer.
      const geo::Point at = preview_layer_->layer_point_for_device_point({p.x / width, p.y / height});
      // Each dot is a 4-point square centred on the contour point; a corner radius of 2 turns it
      // into a circle.
      auto dot = ui::View::make({at.x - 2, at.y - 2, 4, 4});
      dot->layer()->set_corner_radius(2);
      dot->set_alpha(0.7);
      dot->set_background_color(style.color);
      annotation_overlay_view().add_subview(std::move(dot));
    }
  }
}

void FaceDetection::remove_detection_annotations() {
  UIUtilities::remove_annotations(annotation_overlay_view());
}

ui::View& FaceDetection::annotation_overlay_view() {
  // Created on first use by any caller, including the constructor and annotation removal.
  if (!annotation_overlay_view_) annotation_overlay_view_ = UIUtilities::make_annotation_overlay();
  return *annotation_overlay_view_;
}

}  // namespace molk_zuzo

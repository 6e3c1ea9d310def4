// Construction, properties, the preview and tap-to-focus, detector creation and the engine's
// session and device notices.
#include <molk_zuzo/controller/molkekyc.h>

#include <cmath>

#include <plat/dispatch/main_loop.h>
#include <plat/dispatch/queue.h>
#include <plat/dispatch/release_on_main.h>
#include <plat/dispatch/thread_check.h>
#include <plat/log/log.h>
#include <plat/ui/tap_recognizer.h>

#include "controller/blur_gate.h"
#include "controller/detector_reports.h"
#include "controller/detector_slots.h"
#include "controller/face_detection.h"
#include "controller/face_invalid.h"
#include "controller/face_samples.h"
#include "controller/object_detection.h"

namespace molk_zuzo {

namespace dispatch = plat::dispatch;
namespace geo = plat::geo;
namespace ui = plat::ui;

// Main queue only. The object must already be owned by a shared_ptr before DetectorReports and
// tap_focus run, because tap_focus takes weak_from_this, which is empty inside the constructor.
std::shared_ptr<MOLKEKYC> MOLKEKYC::make(geo::Rect frame_camera_preview,
                                         std::optional<geo::Rect> frame_correct) {
  dispatch::check_main_thread("MOLKEKYC::make: main queue");
  auto controller = std::shared_ptr<MOLKEKYC>(new MOLKEKYC(frame_camera_preview, frame_correct));
  // DetectorReports holds the controller; setup_detector installs it as each new detector's
  // delegate, so verdicts reach the controller through it.
  controller->detector_reports_ = std::make_shared<DetectorReports>(controller);
  controller->tap_focus();
  return controller;
}

// Takes the shared capture engine, stops whatever session it was running, and hosts the engine's
// preview layer in a new view made at the given frame.
MOLKEKYC::MOLKEKYC(geo::Rect frame_camera_preview, std::optional<geo::Rect> frame_correct)
    : blur_gate_(BlurGate::make()),
      capture_engine_(CaptureEngine::shared()),
      detectors_(std::make_shared<DetectorSlots>()),
      face_invalids_(std::make_shared<FaceSamples>()) {
  capture_engine_->stop();
  frame_camera_preview_ = frame_camera_preview;
  frame_correct_ = frame_correct;
  camera_preview_ = ui::View::make(frame_camera_preview_);
  const auto preview_layer = capture_engine_->preview_layer();
  // The layer fills the preview view's bounds; update_new_frame repeats this whenever the frame
  // changes.
  preview_layer->set_frame(camera_preview_->bounds());
  camera_preview_->layer()->add_sublayer(preview_layer);
}

MOLKEKYC::~MOLKEKYC() {
  plat::log::print("MOLKEKYC denit");
  // A clip this controller asked for (announced or not), being written or to begin with the
  // camera's first frames, would otherwise grow with nobody to end it. A clip of a newer
  // controller, which has made itself the engine's delegate since, is that controller's to end.
  // The pause does not wait for the session queue.
  if (recording_requested_ && is_engine_delegate() && capture_engine_->session())
    capture_engine_->pause();
  // The engine holds the controller while it calls a notice, and an export's completion until
  // the export ends, so the last reference may go on another thread; the views end on the main
  // thread all the same.
  dispatch::release_on_main(std::move(camera_preview_), std::move(gesture_view_),
                            std::move(focus_view_));
}

// Compares owners only, so it also holds in the destructor, once no strong reference is left.
bool MOLKEKYC::is_engine_delegate() const {
  const std::weak_ptr<const MOLKEKYC> self = weak_from_this();
  const std::weak_ptr<CaptureEngineDelegate> delegate = capture_engine_->delegate();
  // Neither pointer precedes the other exactly when both share one control block, meaning the
  // engine's delegate is this very object.
  return !self.owner_before(delegate) && !delegate.owner_before(self);
}

void MOLKEKYC::tap_focus() {
  // A transparent overlay the size of the preview catches taps; it stretches with the preview's
  // width and keeps its top edge.
  gesture_view_ = ui::View::make(camera_preview_->bounds());
  gesture_view_->set_autoresizing(ui::Autoresizing::flexible_width |
                                  ui::Autoresizing::flexible_bottom_margin);
  gesture_view_->set_background_color(std::nullopt);
  // The focus ring is made here but added to the preview only when a tap comes.
  focus_view_ = FocusIndicatorView::make(geo::Rect::zero());
  camera_preview_->add_subview(gesture_view_);
  // The handler captures a weak reference, so the recognizer, held by a view the controller owns,
  // does not keep the controller alive.
  auto recognizer = ui::TapRecognizer::make([weak = weak_from_this()](ui::TapRecognizer& tap) {
    if (auto self = weak.lock()) self->handle_focus_tap_gesture_recognizer(tap);
  });
  recognizer->set_delegate(weak_from_this());
  recognizer->set_taps_required(1);
  gesture_view_->add_gesture_recognizer(std::move(recognizer));
}

void MOLKEKYC::handle_focus_tap_gesture_recognizer(ui::TapRecognizer& recognizer) {
  // The ring is centred on the tap and rounded to whole points; for example, a tap at (200, 300)
  // with an 80 x 80 ring places it at (160, 260).
  const geo::Point point = recognizer.location_in(*camera_preview_);
  if (focus_view_) {
    const geo::Size size = focus_view_->frame().size;
    focus_view_->set_frame({std::round(point.x - size.width * 0.5),
                            std::round(point.y - size.height * 0.5), size.width, size.height});
    camera_preview_->add_subview(focus_view_);
    focus_view_->start_animation();
  }
  // The tap is converted from layer coordinates to the device's point space before focus, exposure
  // and white balance are set at that point.
  const geo::Point device_point = capture_engine_->preview_layer()->device_point_for_layer_point(point);
  CaptureEngine::shared()->focus_expose_and_adjust_white_balance(device_point);
}

plat::capture::Position MOLKEKYC::camera_position() const { return capture_engine_->device_position(); }

void MOLKEKYC::set_camera_position(plat::capture::Position position) {
  capture_engine_->set_device_position(position);
}

// The blur thresholds live in the blur gate, which admits or rejects each verdict's image on the
// main queue.
double MOLKEKYC::blur_threshold_max() const { return blur_gate_->threshold_max(); }
void MOLKEKYC::set_blur_threshold_max(double threshold) { blur_gate_->set_threshold_max(threshold); }
double MOLKEKYC::blur_threshould_min() const { return blur_gate_->threshould_min(); }
void MOLKEKYC::set_blur_threshould_min(double threshold) { blur_gate_->set_threshould_min(threshold); }
double MOLKEKYC::blur_threshold() const { return blur_gate_->threshold(); }

// Delegates are held weakly under mutex_ because engine notices and main-queue blocks both read
// them.
std::weak_ptr<MOLKEKYCCameraDelegate> MOLKEKYC::camera_delegate() const {
  std::lock_guard lock(mutex_);
  return camera_delegate_;
}
void MOLKEKYC::set_camera_delegate(std::weak_ptr<MOLKEKYCCameraDelegate> delegate) {
  std::lock_guard lock(mutex_);
  camera_delegate_ = std::move(delegate);
}
std::weak_ptr<MOLKEKYCFaceDetectorDelegate> MOLKEKYC::face_detector_delegate() const {
  std::lock_guard lock(mutex_);
  return face_detector_delegate_;
}
void MOLKEKYC::set_face_detector_delegate(std::weak_ptr<MOLKEKYCFaceDetectorDelegate> delegate) {
  std::lock_guard lock(mutex_);
  face_detector_delegate_ = std::move(delegate);
}
std::weak_ptr<MOLKEKYCIdCardDetectorDelegate> MOLKEKYC::id_card_detector_delegate() const {
  std::lock_guard lock(mutex_);
  return id_card_detector_delegate_;
}
void MOLKEKYC::set_id_card_detector_delegate(std::weak_ptr<MOLKEKYCIdCardDetectorDelegate> delegate) {
  std::lock_guard lock(mutex_);
  id_card_detector_delegate_ = std::move(delegate);
}

// Holds the delegate only for the caller's use; gives none once the host has released it.
std::shared_ptr<MOLKEKYCCameraDelegate> MOLKEKYC::camera_delegate_now() const {
  return camera_delegate().lock();
}
std::shared_ptr<MOLKEKYCFaceDetectorDelegate> MOLKEKYC::face_detector_delegate_now() const {
  return face_detector_delegate().lock();
}
std::shared_ptr<MOLKEKYCIdCardDetectorDelegate> MOLKEKYC::id_card_detector_delegate_now() const {
  return id_card_detector_delegate().lock();
}

// Main queue only. Both frames are stored so that a later session start builds its detector with
// them, and detectors that already exist get the new correct frame directly.
void MOLKEKYC::update_new_frame(geo::Rect new_frame_camera_preview, geo::Rect new_frame_correct) {
  dispatch::check_main_thread("MOLKEKYC::update_new_frame: main queue");
  frame_correct_ = new_frame_correct;
  frame_camera_preview_ = new_frame_camera_preview;
  camera_preview_->set_frame(new_frame_camera_preview);
  const auto preview_layer = capture_engine_->preview_layer();
  preview_layer->set_frame(camera_preview_->bounds());
  // Layout is forced now rather than on the next pass, so the preview matches the new frame at
  // once.
  preview_layer->layout_if_needed();
  camera_preview_->layout_if_needed();
  camera_preview_->layout_subviews();
  if (auto face = detectors_->face_detection()) face->set_correct_frame(new_frame_correct);
  if (auto card = detectors_->object_detection()) card->set_frame_correct(new_frame_correct);
}

void MOLKEKYC::setup_detector() {
  // The correct frame takes precedence; without one, the detector works over the whole preview
  // frame.
  const geo::Rect frame = frame_correct_.value_or(frame_camera_preview_);
  // Until a detect type is set, a session start makes no detector.
  if (!is_type_) return;
  const auto preview_layer = capture_engine_->preview_layer();
  // Only one detector is made per call: an id-card type fills the card slot and returns early, and
  // any other type builds a face detector.
  if (*is_type_ == DetectType::id_card) {
    auto card = ObjectDetection::make(camera_preview_, frame, preview_layer, percent_id_card_valid_);
    card->set_delegate(detector_reports_);
    card->set_show_debug(show_debug_);
    detectors_->set_object_detection(std::move(card));
    return;
  }
  plat::log::print("faceDetection init");
  auto face = FaceDetection::make(camera_preview_, frame, preview_layer);
  plat::log::print(std::string("current faceDetection is nil ") + (face ? "false" : "true"));
  face->set_delegate(detector_reports_);
  face->set_show_debug(show_debug_);
  detectors_->set_face_detection(std::move(face));
}

// Each session start builds a fresh detector with the current frame, type and debug flag before
// the camera delegate hears of the start.
void MOLKEKYC::session_did_start(CaptureEngine&) {
  setup_detector();
  if (auto delegate = camera_delegate_now()) delegate->camera_did_start();
}

void MOLKEKYC::session_did_stop(CaptureEngine&) {
  if (auto delegate = camera_delegate_now()) delegate->camera_did_stop();
}

// The delegate is told on the main queue, and the position is read when the block runs, not when
// the notice arrived.
void MOLKEKYC::device_position_did_change(CaptureEngine&) {
  dispatch::Queue::main()->async([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    if (auto delegate = self->camera_delegate_now())
      delegate->camera_change_position(self->capture_engine_->device_position());
  });
}

void MOLKEKYC::hide_focus_ring() {
  // Stops the animation only when the ring has been placed on screen by a tap.
  if (focus_view_ && focus_view_->superview()) focus_view_->stop_animation();
}

// Both the focus-finished and the exposure-changed notices end the ring's animation.
void MOLKEKYC::did_stop_focus(CaptureEngine&) { hide_focus_ring(); }
void MOLKEKYC::did_change_exposure(CaptureEngine&) { hide_focus_ring(); }

}  // namespace molk_zuzo

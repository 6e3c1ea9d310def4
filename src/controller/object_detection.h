#pragma once
// ObjectDetection: the card-mode detector. It runs the card model on at most one frame every
// 200 ms (measured on the monotonic clock, start to start; the first frame is always admitted),
// turns the detections into `PointDetect`s in preview-layer and image coordinates, sorts them
// into corners, landmarks (fingers, symbols) and a card type, judges whether the card is usable
// and reports the verdict, the landmark points, the card type and the image to its delegate.
//
// Verdict, in this order: false when any detection is below the minimum confidence; false
// without detections; false when every box lies wholly inside the guide frame; otherwise true
// when the first four corners span more than 30 % of the guide frame's area. The card type is
// that of the last (least confident) card-type detection.
//
// Threads: made on the main queue (this assembles and loads the model). `run_model_signle` is
// called on the background global queue, one frame at a time; it alone touches the admission
// time, the last result and the model runner. The evaluation and the report run on the main
// queue, in frame order; the queued evaluation keeps the detector alive until it has run. The
// delegate, `show_debug` and `frame_correct` are read and written on the main queue only. A
// frame entering while another runs, and the main-queue members called off the main thread,
// abort in builds with thread checks (plat/dispatch/thread_check.h).
//
// With `show_debug` on, each evaluation labels every detection over the preview, in a
// transparent overlay view that the detector adds to the preview view; the overlay takes no
// taps, so they reach the controller's tap-to-focus view below it. A released detector takes its
// overlay out of the preview view (on the main queue).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <plat/capture/preview_layer.h>
#include <plat/dispatch/thread_check.h>
#include <plat/geo/rect.h>
#include <plat/gfx/image.h>
#include <plat/gfx/pixel_buffer.h>
#include <plat/ui/view.h>

#include "controller/inference.h"
#include "controller/model_data_handler.h"
#include "controller/object_detection_delegate.h"
#include "controller/point_detect.h"

namespace molk_zuzo {

class ObjectDetection : public std::enable_shared_from_this<ObjectDetection> {
 public:
  static constexpr double delay_between_inferences_ms = 200;

  // Prints "khoi tao modelDataHandler". Without a usable model the detector still exists and
  // simply never reports.
  static std::shared_ptr<ObjectDetection> make(
      std::shared_ptr<plat::ui::View> view_parent, plat::geo::Rect frame_correct,
      std::shared_ptr<plat::capture::PreviewLayer> preview_layer, int percent_object_valid);
  // Prints "deinit ObjectTracking".
  ~ObjectDetection();
  ObjectDetection(const ObjectDetection&) = delete;
  ObjectDetection& operator=(const ObjectDetection&) = delete;

  // The frame entry. `on_pixel_buffer`: the frame as a 32-bit ARGB buffer; `image`: the same
  // frame, unturned. Background global queue. True when the frame was judged: its evaluation
  // is queued and will report to the delegate.
  bool run_model_signle(plat::gfx::PixelBuffer& on_pixel_buffer, const plat::gfx::Image& image);

  // Main queue.
  void set_delegate(std::weak_ptr<ObjectDetectionDelegate> delegate);
  bool show_debug() const;
  void set_show_debug(bool show_debug);
  plat::geo::Rect frame_correct() const;
  void set_frame_correct(plat::geo::Rect frame_correct);

  bool has_model_data_handler() const { return model_data_handler_ != nullptr; }

 private:
  ObjectDetection(std::shared_ptr<plat::ui::View> view_parent, plat::geo::Rect frame_correct,
                  std::shared_ptr<plat::capture::PreviewLayer> preview_layer,
                  int percent_object_valid);

  // Queues the evaluation of one run's detections on the main queue.
  void get_info_of_detected_objects(std::vector<Inference> on_inferences, plat::gfx::Image image,
                                    double width, double height);
  void evaluate(const std::vector<Inference>& inferences, const plat::gfx::Image& image,
                double width, double height);
  bool caculator_arena(const std::vector<plat::geo::Rect>& corners) const;
  // The area spanned by the first four corners in the guide frame's area; none with fewer
  // corners, a guide frame without area, or a ratio that is not finite.
  std::optional<double> arena_ratio(const std::vector<plat::geo::Rect>& corners) const;
  void draw_arena(const std::vector<plat::geo::Rect>& corners, const plat::geo::Rect& card);
  void remove_detection_annotations();
  void add_annotation_label(const plat::geo::Rect& frame, std::string text,
                            const plat::gfx::Color& background);

  // Background queue, one frame at a time: the frames hold this section while they run.
  plat::dispatch::ExclusiveSection frame_section_;
  std::optional<Result> result_;
  // Monotonic time of the last admitted frame, in microseconds; none before the first.
  std::optional<int64_t> previous_inference_time_us_;
  std::shared_ptr<ModelDataHandler> model_data_handler_;

  // Main queue.
  std::weak_ptr<ObjectDetectionDelegate> delegate_;
  bool show_debug_ = false;
  plat::geo::Rect frame_correct_;
  std::shared_ptr<plat::ui::View> annotation_overlay_view_;

  // Fixed at construction.
  const int percent_object_valid_;

  // Set at construction; handed to the main queue to end there when the detector ends.
  std::shared_ptr<plat::ui::View> view_parent_;
  std::shared_ptr<plat::capture::PreviewLayer> preview_layer_;
};

}  // namespace molk_zuzo

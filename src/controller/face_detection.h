#pragma once
// FaceDetection: the face-mode detector. Each camera frame goes to the on-device face detector;
// when it answers, the largest face (the first of equal ones) is judged: head angles X, Y and Z
// within -20..20 degrees, both eye-open probabilities at least 0.2 (a missing value fails), and
// its rectangle, converted to preview-layer coordinates, wholly inside the guide frame (edges may
// touch). The delegate receives the face sample and the verdict with the frame's image; a frame
// without a face, or whose detection failed, gives verdict false and the no-face sample. Contour
// dots of the judged face are drawn into a transparent overlay on the preview view, and with
// `show_debug` a green (valid) or red (invalid) rectangle around it. The overlay takes no taps:
// they reach the controller's tap-to-focus view below it.
//
// Threads: made on the main queue. `vision_image` is called on the frame path's background queue;
// it only reads the face detector and the orientations, and returns at once. The face detector
// answers on the main queue, in submission order; judging, the reports and all drawing run
// there, holding the adapter weakly (an adapter released before the answer prints "Self is
// nil!"). The delegate, `show_debug` and `correct_frame` are written and read on the main queue.
// Main-queue members called off the main thread abort in builds with thread checks
// (plat/dispatch/thread_check.h).

#include <memory>
#include <optional>
#include <vector>

#include <plat/base/error.h>
#include <plat/capture/position.h>
#include <plat/capture/preview_layer.h>
#include <plat/face/detector.h>
#include <plat/geo/rect.h>
#include <plat/gfx/image.h>
#include <plat/media/sample_buffer.h>
#include <plat/ui/view.h>

#include "controller/face_detection_protocol.h"
#include "controller/face_invalid.h"

namespace molk_zuzo {

class FaceDetection : public std::enable_shared_from_this<FaceDetection> {
 public:
  // Makes the face detector (fast, with eye classification) and adds the overlay, with the
  // preview view's bounds, to `view_parent`. Main queue.
  static std::shared_ptr<FaceDetection> make(std::shared_ptr<plat::ui::View> view_parent,
                                             plat::geo::Rect correct_frame,
                                             std::shared_ptr<plat::capture::PreviewLayer> preview_layer);
  // Prints "deinit FaceTracking"; the overlay leaves the preview view at the next main-queue turn.
  ~FaceDetection();
  FaceDetection(const FaceDetection&) = delete;
  FaceDetection& operator=(const FaceDetection&) = delete;

  // The frame entry: hands the frame to the face detector with the orientation for
  // `camera_position`. `image` is the frame as the delegate gets it back. A frame without a pixel
  // buffer prints "Failed to get image buffer from sample buffer." and is dropped. Returns whether
  // the frame was taken: only a taken frame gets an answer (`face_detection_result_valid`), unless
  // the adapter is released first.
  bool vision_image(const plat::media::SampleBufferRef& sample_buffer, const plat::gfx::Image& image,
                    plat::capture::Position camera_position);

  // Main queue.
  void set_delegate(std::weak_ptr<FaceDetectionProtocol> delegate);
  bool show_debug() const;
  void set_show_debug(bool show_debug);
  plat::geo::Rect correct_frame() const;
  void set_correct_frame(plat::geo::Rect correct_frame);

  // How far `rect` sticks out of `in_rect` on each axis; (0, 0) when it lies inside (edges may
  // touch). Left/top overhang gives in_rect.min - rect.min, right/bottom overhang the difference
  // of the far edges. Either rectangle may have negative sides; they count as lengths.
  static plat::geo::Point is_rect_visible_in_view(const plat::geo::Rect& rect, const plat::geo::Rect& in_rect);

 private:
  FaceDetection(std::shared_ptr<plat::ui::View> view_parent, plat::geo::Rect correct_frame,
                std::shared_ptr<plat::capture::PreviewLayer> preview_layer);

  // The face detector's completion (main queue).
  void process_the_image(const std::optional<std::vector<plat::face::Face>>& faces,
                         const std::optional<plat::base::Error>& error, const plat::gfx::Image& image,
                         double width, double height);
  void get_info_of_detected_faces(const std::vector<plat::face::Face>& faces, const plat::gfx::Image& image,
                                  double width, double height);
  bool is_valid(const plat::face::Face& face, const plat::geo::Rect& in_layer) const;
  void add_contours(const plat::face::Face& face, double width, double height);
  void remove_detection_annotations();
  plat::ui::View& annotation_overlay_view();

  // Main queue.
  std::weak_ptr<FaceDetectionProtocol> delegate_;
  bool show_debug_ = false;
  plat::geo::Rect correct_frame_;
  std::shared_ptr<plat::ui::View> annotation_overlay_view_;

  // Fixed at construction.
  const plat::face::Options options_;
  const std::shared_ptr<plat::face::Detector> face_detector_;

  // Set at construction; handed to the main queue to end there when the adapter ends.
  std::shared_ptr<plat::ui::View> view_parent_;
  std::shared_ptr<plat::capture::PreviewLayer> preview_layer_;
};

}  // namespace molk_zuzo

// The frame hook and the gating of the detectors' verdicts.
#include <molk_zuzo/controller/molkekyc.h>

#include <plat/dispatch/queue.h>
#include <plat/dispatch/thread_check.h>
#include <plat/log/log.h>

#include <molk_zuzo/card_alignment/opencv_wrapper.h>

#include "controller/blur_gate.h"
#include "controller/card_rule.h"
#include "controller/detector_slots.h"
#include "controller/face_detection.h"
#include "controller/face_invalid.h"
#include "controller/frame_images.h"
#include "controller/image_buffer.h"
#include "controller/object_detection.h"

namespace molk_zuzo {

namespace dispatch = plat::dispatch;

void MOLKEKYC::will_process_raw_video_sample_buffer(CaptureEngine&,
                                                    plat::media::SampleBufferRef sample_buffer,
                                                    dispatch::QueueRef) {
  dispatch::Queue::global(dispatch::QoS::background)->sync([weak = weak_from_this(), &sample_buffer] {
    if (auto self = weak.lock()) self->process_frame(sample_buffer);
  });
}

// Background global queue, while the session queue waits. Each detector is a copy taken for this
// frame; a detector gets the frame only when it has answered the previous one, so however far
// the main queue falls behind, each has at most one answer (and its frame image) on the way.
void MOLKEKYC::process_frame(const plat::media::SampleBufferRef& sample_buffer) {
  if (!sample_buffer) return;
  const auto frame = frame_image(*sample_buffer);
  if (!frame) return;

  // The turned face image is made only for a frame the face adapter takes; a frame it drops gets
  // no answer, so the wait for one ends here.
  if (auto face_detection = detectors_->try_begin_face_frame()) {
    const auto position = capture_engine_->device_position();
    if (!face_detection->vision_image(sample_buffer, face_image(*frame, position), position))
      detectors_->face_frame_answered();
  }

  if (auto object_detection = detectors_->try_begin_card_frame()) {
    const auto pixel_buffer = buffer(*frame);
    if (!pixel_buffer) plat::log::print("Failed to get image buffer from image.");
    if (!pixel_buffer || !object_detection->run_model_signle(*pixel_buffer, *frame))
      detectors_->card_frame_answered();
  }
}

void MOLKEKYC::face_detection_result_detected(const FaceInvalid& face_invalid) {
  face_invalid_ = std::make_shared<FaceInvalid>(face_invalid);
}

void MOLKEKYC::face_detection_result_valid(bool valid, const plat::gfx::Image& image) {
  detectors_->face_frame_answered();
  dispatch::Queue::main()->async([weak = weak_from_this(), valid, image] {
    auto self = weak.lock();
    if (!self) return;
    const bool accepted = valid && self->blur_gate_->admit(image);
    if (auto delegate = self->face_detector_delegate_now()) delegate->face_detection_result(accepted, image);
  });
}

void MOLKEKYC::object_detection_id_card_valid(bool valid, std::vector<plat::geo::Point> points,
                                              std::optional<std::string> type,
                                              const plat::gfx::Image& image) {
  detectors_->card_frame_answered();
  dispatch::Queue::main()->async([weak = weak_from_this(), valid, points = std::move(points),
                                  type = std::move(type), image] {
    auto self = weak.lock();
    if (!self) return;
    std::optional<IdCardResult> result;
    const auto card_type = card_candidate(valid, points.size(), type);
    if (card_type && self->blur_gate_->admit(image))
      result = IdCardResult{*card_type, OpenCVWrapper::align_id_card(image, points, std::string(to_string(*card_type)))};
    if (auto delegate = self->id_card_detector_delegate_now())
      delegate->id_card_detection_result(result.has_value(), std::move(result));
  });
}

}  // namespace molk_zuzo

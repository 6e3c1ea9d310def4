#pragma once
// DetectorReports: the receiver that the controller hands its detectors as their delegate. It
// holds the controller weakly and passes each report on to it; reports that arrive after the
// controller has gone are dropped. Main queue, like the reports themselves.

#include <memory>

#include "controller/face_detection_protocol.h"
#include "controller/object_detection_delegate.h"

namespace molk_zuzo {

class MOLKEKYC;

class DetectorReports : public FaceDetectionProtocol, public ObjectDetectionDelegate {
 public:
  explicit DetectorReports(std::weak_ptr<MOLKEKYC> controller) : controller_(std::move(controller)) {}

  void face_detection_result_valid(bool valid, const plat::gfx::Image& image) override;
  void face_detection_result_detected(const FaceInvalid& face_invalid) override;
  void object_detection_id_card_valid(bool valid, std::vector<plat::geo::Point> points,
                                      std::optional<std::string> type,
                                      const plat::gfx::Image& image) override;

 private:
  const std::weak_ptr<MOLKEKYC> controller_;
};

}  // namespace molk_zuzo

/*
 * Forwards each detector report to the controller through a weak reference, locking it once per
 * call. When the controller has been destroyed, the lock yields null and the report, with its
 * points and image, is dropped.
 */
#include "controller/detector_reports.h"

#include <molk_zuzo/controller/molkekyc.h>

namespace molk_zuzo {

void DetectorReports::face_detection_result_valid(bool valid, const plat::gfx::Image& image) {
  if (auto controller = controller_.lock()) controller->face_detection_result_valid(valid, image);
}

void DetectorReports::face_detection_result_detected(const FaceInvalid& face_invalid) {
  if (auto controller = controller_.lock()) controller->face_detection_result_detected(face_invalid);
}

void DetectorReports::object_detection_id_card_valid(bool valid, std::vector<plat::geo::Point> points,
                                                     std::optional<std::string> type,
                                                     const plat::gfx::Image& image) {
  // The points and type arrive by value and are moved on to the controller.
  if (auto controller = controller_.lock())
    controller->object_detection_id_card_valid(valid, std::move(points), std::move(type), image);
}

}  // namespace molk_zuzo

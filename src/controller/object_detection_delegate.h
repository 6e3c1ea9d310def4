#pragma once
// The card detector's report to its owner (the controller). Called on the main queue once for
// every evaluated frame, whatever the verdict.

#include <optional>
#include <string>
#include <vector>

#include <plat/geo/point.h>
#include <plat/gfx/image.h>

namespace molk_zuzo {

class ObjectDetectionDelegate {
 public:
  virtual ~ObjectDetectionDelegate() = default;
  // `points`: centres, in image pixels, of the corner boxes, then the finger boxes, then the
  // symbol boxes, each group in descending confidence. `type`: the chosen card-type label.
  virtual void object_detection_id_card_valid(bool valid, std::vector<plat::geo::Point> points,
                                              std::optional<std::string> type,
                                              const plat::gfx::Image& image) = 0;
};

}  // namespace molk_zuzo

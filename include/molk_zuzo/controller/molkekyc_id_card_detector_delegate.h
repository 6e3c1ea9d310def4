#pragma once
// The host's receiver of identity-document verdicts. The host implements it and hands the
// controller a weak reference; a missing or released delegate is skipped. Only the controller
// calls it, always on the main queue.

#include <optional>

#include <molk_zuzo/controller/id_card_result.h>

namespace molk_zuzo {

class MOLKEKYCIdCardDetectorDelegate {
 public:
  virtual ~MOLKEKYCIdCardDetectorDelegate() = default;

  // Once per card verdict, after the card rule and the blur gate. `result` (kind and aligned
  // card image) is present exactly when `valid` is true.
  virtual void id_card_detection_result(bool valid, std::optional<IdCardResult> result) = 0;
};

}  // namespace molk_zuzo

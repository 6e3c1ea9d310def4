#pragma once
// The card mode's host: prints the verdicts a line a second and writes the first valid card,
// aligned by the library, as a PNG in the output directory; gives up when no valid card came
// within `card_wait_seconds` from a camera or a video, or, for an --image picture (the same in
// every frame), within `still_picture_verdicts` verdicts however long they take, and at once
// when the library's console says that the card model cannot be used (the failure line shows
// the library's lines). The run's closing lines:
//   "card: <type> <width>x<height>"
//   "aligned card: <path>"
//   the card model line of card_model_note.h, whether a card was found or not
//
// Threads: as ControllerHost. Verdicts arrive on the main queue.

#include <cstdint>
#include <memory>
#include <optional>

#include <molk_zuzo/controller/molkekyc_id_card_detector_delegate.h>

#include "controller_host.h"
#include "verdict_tally.h"

namespace molk_demo {

inline constexpr double card_wait_seconds = 60;
inline constexpr int still_picture_verdicts = 30;

class CardHost final : public ControllerHost, public molk_zuzo::MOLKEKYCIdCardDetectorDelegate {
 public:
  explicit CardHost(const DemoOptions& options);

  // MOLKEKYCIdCardDetectorDelegate.
  void id_card_detection_result(bool valid, std::optional<molk_zuzo::IdCardResult> result) override;

 private:
  void connect_detector_delegate() override;
  void session_started() override;
  void run_ending() override;
  void write_card(const molk_zuzo::IdCardResult& card);

  VerdictTally tally_{"card"};
  bool card_written_ = false;
  // Where the console file ended before the session started.
  uint64_t console_before_start_ = 0;
};

}  // namespace molk_demo

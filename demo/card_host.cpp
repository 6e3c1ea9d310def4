/*
 * Runs the card mode: registering as card delegate marks the console's end, so session_started
 * stops at once on model failures the library wrote since. The first valid verdict with a result
 * stops the tally, writes its card as PNG and ends the run; otherwise a timer, or for a still
 * picture a verdict count, ends it with an error.
 */
#include "card_host.h"

#include <cstdio>
#include <string>
#include <vector>

#include <plat/dispatch/queue.h>
#include <plat/gfx/png_data.h>

#include "card_model_note.h"
#include "console_log.h"

namespace molk_demo {

namespace {

// The line the library writes once the card detector is made: before it, only the model's
// assembly and loading write, and only when they fail.
constexpr const char* detector_made_line = "khoi tao modelDataHandler";

// The library's reasons why the card model cannot be used, in one line; empty when it can.
std::string card_model_failure(const std::vector<std::string>& lines) {
  // Joins the lines before the detector's line with "; ": {"a", "b", made line} gives "a; b";
  // without that line the result is empty.
  std::string reasons;
  for (const auto& line : lines) {
    if (line == detector_made_line) return reasons;
    reasons += (reasons.empty() ? "" : "; ") + line;
  }
  return {};
}

}  // namespace

CardHost::CardHost(const DemoOptions& options)
    : ControllerHost(options, molk_zuzo::DetectType::id_card) {}

void CardHost::connect_detector_delegate() {
  controller().set_id_card_detector_delegate(
      std::static_pointer_cast<CardHost>(shared_from_this()));
  // Lines after this point are the ones session_started checks for model failures.
  console_before_start_ = console_end();
}

void CardHost::session_started() {
  if (const auto failure = card_model_failure(console_lines_since(console_before_start_));
      !failure.empty()) {
    finish(demo_error("the card model cannot be used: " + failure));
    return;
  }
  std::printf("looking for a card\n");
  std::fflush(stdout);
  // A still picture has no timeout: id_card_detection_result gives up by verdict count instead.
  if (options().image_file) return;
  plat::dispatch::Queue::main()->async_after(
      card_wait_seconds, [weak = std::weak_ptr<ControllerHost>(shared_from_this()), this] {
        if (auto alive = weak.lock()) finish(demo_error("no valid card was seen"));
      });
}

void CardHost::id_card_detection_result(bool valid, std::optional<molk_zuzo::IdCardResult> result) {
  tally_.record(valid);
  if (!card_written_ && options().image_file && tally_.total() >= still_picture_verdicts &&
      !(valid && result)) {
    finish(demo_error("no valid card was seen in " + *options().image_file));
    return;
  }
  if (!valid || !result || card_written_) return;
  card_written_ = true;
  tally_.stop();
  write_card(*result);
}

void CardHost::run_ending() {
  tally_.stop();
  if (const auto note = card_model_note()) std::printf("%s\n", note->c_str());
  std::fflush(stdout);
}

void CardHost::write_card(const molk_zuzo::IdCardResult& card) {
  auto path = write_output("card", "png", plat::gfx::png_data(card.image));
  if (!path) {
    finish(path.error());
    return;
  }
  const auto size = card.image.size();
  std::printf("card: %s %dx%d\n", std::string(molk_zuzo::to_string(card.type)).c_str(),
              static_cast<int>(size.width), static_cast<int>(size.height));
  std::printf("aligned card: %s\n", path->c_str());
  std::fflush(stdout);
  finish({});
}

}  // namespace molk_demo

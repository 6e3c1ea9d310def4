/*
 * Builds settings dictionaries and helpers for waiting on exports. Reported stores the first
 * result under a mutex and counts every call. Its wait turns the main loop until the count is
 * above zero. compose_upright blocks on a semaphore instead.
 */
#include "export_steps.h"

#include <memory>

#include <plat/av/file_type.h>
#include <plat/dispatch/main_loop.h>
#include <plat/dispatch/semaphore.h>
#include <plat/testing/deadline.h>

#include "recording/composer.h"

namespace molk_zuzo::testing {

plat::base::Dict h264_output(int width, int height) {
  namespace key = plat::av::key;
  // Compression settings: 400,000 average bit rate, the main auto profile, and a key frame at most
  // every 15 frames.
  return {{std::string(key::codec), plat::av::codec::h264},
          {std::string(key::width), width},
          {std::string(key::height), height},
          {std::string(key::compression),
           plat::base::Dict{{std::string(key::average_bit_rate), 400'000},
                            {std::string(key::profile_level), plat::av::profile::h264_main_auto},
                            {std::string(key::max_key_frame_interval), 15}}}};
}

plat::base::Dict aac_output() {
  namespace key = plat::av::key;
  return {{std::string(key::format_id), static_cast<int64_t>(plat::av::audio_format::mpeg4_aac)},
          {std::string(key::sample_rate), 44'100},
          {std::string(key::channels), 1},
          {std::string(key::encoder_bit_rate), 64'000}};
}

CaptureEngineSessionExporter::CompletionHandler Reported::handler() {
  // The handler captures `this`, so the Reported must outlive every call to it.
  return [this](plat::base::Result<plat::av::ExportStatus> result) {
    std::lock_guard lock(mutex_);
    // Overwritten on each call, so it reflects the thread of the latest report.
    on_main_ = plat::dispatch::is_main_thread();
    // Only the first result is kept; later reports only raise the count.
    if (!result_) result_ = std::move(result);
    ++count_;
  };
}

bool Reported::wait() {
  // The main loop turns so completions delivered on the main thread can arrive; count_ is atomic
  // and read without the mutex.
  return plat::dispatch::MainLoop::run_until([this] { return count_.load() > 0; },
                                             plat::testing::patient_seconds(60));
}

bool Reported::on_main() const {
  std::lock_guard lock(mutex_);
  return on_main_;
}

plat::base::Result<plat::av::ExportStatus> Reported::result() const {
  std::lock_guard lock(mutex_);
  // Before any report, the result is the error "nothing reported".
  return result_.value_or(plat::base::Error("test", -1, "nothing reported"));
}

plat::base::Status compose_upright(const plat::fs::Url& source, const plat::fs::Url& movie) {
  // Shared with the completion, which may still come after a wait that gave up.
  struct Outcome {
    plat::dispatch::Semaphore composed;
    plat::base::Status status;
  };
  // Held by shared_ptr so a completion that arrives after a timed-out wait still writes into live
  // memory.
  const auto outcome = std::make_shared<Outcome>();
  Composer::compose(
      plat::av::FileType::mp4, source, movie, nullptr,
      [outcome](std::optional<plat::fs::Url>, std::optional<plat::base::Error> error) {
        // The URL argument is ignored, and the status keeps its constructed value unless an error
        // comes.
        if (error) outcome->status = std::move(*error);
        outcome->composed.signal();
      });
  if (!outcome->composed.wait_for(plat::testing::patient_seconds(60))) {
    return plat::base::Error("test", -1, "the upright export did not end in time");
  }
  return outcome->status;
}

}  // namespace molk_zuzo::testing

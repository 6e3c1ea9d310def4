/*
 * Two recorder classes implement the engine's delegate interfaces by appending what each callback
 * receives to public fields that the tests read after settling. The boolean fields start true and
 * are combined with && on each call, so a single call on the wrong queue, or with a different
 * configuration, leaves them false for good. The video log also counts custom-context hand-offs.
 */
#pragma once
// Delegates that record the engine's photo notices, for the photo tests. Used on the main thread
// (the notices arrive on the main queue), except where a member says otherwise.

#include <optional>
#include <string>
#include <vector>

#include <plat/dispatch/queue.h>

#include <molk_zuzo/capture_engine/capture_engine_photo_configuration.h>
#include <molk_zuzo/engine/capture_engine.h>
#include <molk_zuzo/testing/quiet_engine_delegates.h>

namespace molk_zuzo::testing {

// Records photos from the video stream (and custom-context hand-offs, on the session queue).
class PhotoFromVideoLog : public QuietVideoDelegate {
 public:
  // One entry per delivery. Deliveries made without a dictionary are stored as nullopt.
  std::vector<std::optional<plat::base::Dict>> photos;
  bool all_on_main = true;
  // Written on the session queue; read once the queue is idle.
  int custom_context_hand_offs = 0;
  bool hand_offs_on_session_queue = true;

  void did_complete_photo_capture_from_video_frame(
      CaptureEngine&, std::optional<plat::base::Dict> photo_dict) override {
    all_on_main = all_on_main && plat::dispatch::current_queue() == plat::dispatch::Queue::main();
    photos.push_back(std::move(photo_dict));
  }
  void render_to_custom_context_with_image_buffer(CaptureEngine& engine,
                                                  std::shared_ptr<plat::gfx::PixelBuffer> buffer,
                                                  plat::dispatch::QueueRef queue) override {
    ++custom_context_hand_offs;
    // Requires three things at once: the buffer is locked, the queue passed in is the engine's
    // session queue, and the call itself runs on that queue.
    hand_offs_on_session_queue = hand_offs_on_session_queue && buffer->is_locked() &&
                                 queue == engine.session_queue() &&
                                 plat::dispatch::current_queue() == engine.session_queue();
  }

};

// Records the photo-output notices by name, with the finished photos' dictionaries.
class PhotoOutputLog : public CaptureEnginePhotoDelegate {
 public:
  std::vector<std::string> notices;
  std::vector<plat::base::Dict> photo_dicts;
  // Filled by every notice except "did complete", so there are four entries per finished photo.
  std::vector<int64_t> settings_ids;
  std::vector<plat::capture::FlashMode> flash_modes;
  bool all_on_main = true;
  bool configuration_is_the_engines = true;
  // Must be set before captures. If left null, any notice that carries a configuration turns
  // configuration_is_the_engines false.
  std::shared_ptr<CaptureEnginePhotoConfiguration> expected_configuration;

  void will_begin_capture_for(CaptureEngine&, plat::capture::PhotoOutput&,
                              const plat::capture::ResolvedPhotoSettings& settings,
                              CaptureEnginePhotoConfiguration& configuration) override {
    note("will begin", settings, configuration);
  }
  void will_capture_photo_for(CaptureEngine&, plat::capture::PhotoOutput&,
                              const plat::capture::ResolvedPhotoSettings& settings,
                              CaptureEnginePhotoConfiguration& configuration) override {
    note("will capture", settings, configuration);
  }
  void did_capture_photo_for(CaptureEngine&, plat::capture::PhotoOutput&,
                             const plat::capture::ResolvedPhotoSettings& settings,
                             CaptureEnginePhotoConfiguration& configuration) override {
    note("did capture", settings, configuration);
  }
  void did_finish_processing_photo(CaptureEngine&, const plat::capture::Photo& photo,
                                   const plat::base::Dict& photo_dict,
                                   CaptureEnginePhotoConfiguration& configuration) override {
    note("did finish processing", photo.resolved_settings, configuration);
    photo_dicts.push_back(photo_dict);
  }
  void did_complete_photo_capture(CaptureEngine&) override {
    // This notice has no settings or configuration, so only its queue and name are recorded.
    all_on_main = all_on_main && plat::dispatch::current_queue() == plat::dispatch::Queue::main();
    notices.emplace_back("did complete");
  }

 private:
  void note(const char* notice, const plat::capture::ResolvedPhotoSettings& settings,
            CaptureEnginePhotoConfiguration& configuration) {
    all_on_main = all_on_main && plat::dispatch::current_queue() == plat::dispatch::Queue::main();
    // Compares addresses, so an equal but separate configuration object would still count as a
    // mismatch.
    configuration_is_the_engines =
        configuration_is_the_engines && &configuration == expected_configuration.get();
    notices.emplace_back(notice);
    settings_ids.push_back(settings.unique_id);
    flash_modes.push_back(settings.flash_mode);
  }
};

}  // namespace molk_zuzo::testing

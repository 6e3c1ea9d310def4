// Face recording: start and stop, the clip notices, the upright export and the verdict.
#include <molk_zuzo/controller/molkekyc.h>

#include <cmath>
#include <limits>
#include <utility>

#include <plat/dispatch/queue.h>
#include <plat/fs/directories.h>
#include <plat/fs/files.h>
#include <plat/log/log.h>

#include <molk_zuzo/recording/capture_engine_clip.h>

#include "controller/error_code.h"
#include "controller/face_invalid.h"
#include "controller/face_samples.h"
#include "controller/face_verdict.h"
#include "controller/url_mime_type.h"
#include "recording/composer.h"

namespace molk_zuzo {

namespace dispatch = plat::dispatch;
namespace fs = plat::fs;

namespace {

// Whole seconds of a clip, truncated toward zero after a conversion to a 32-bit float; 0 for a
// duration that gives no whole number.
int whole_seconds(double seconds) {
  const auto value = static_cast<float>(seconds);
  if (!std::isfinite(value) || value >= static_cast<float>(std::numeric_limits<int>::max()) ||
      value <= static_cast<float>(std::numeric_limits<int>::min()))
    return 0;
  return static_cast<int>(value);
}

}  // namespace

void MOLKEKYC::start_recording() {
  recording_requested_ = true;
  capture_engine_->record();
}

void MOLKEKYC::stop_recording() { finish_recording(true); }

void MOLKEKYC::did_complete_clip(CaptureEngine&, std::shared_ptr<CaptureEngineClip>, CaptureEngineSession&) {
  finish_recording(false);
}

void MOLKEKYC::did_complete_session(CaptureEngine&, CaptureEngineSession&) { finish_recording(false); }

// `by_host`: the host's stop, which also resolves a clip that was announced but never started,
// or requested before the camera's first frames and not yet begun; an end the engine made by
// itself only reports that the recording finished.
void MOLKEKYC::finish_recording(bool by_host) {
  const auto session = capture_engine_->session();
  if (!session) return;
  // Withdrawn first, so that no frame begins the clip after the check below.
  const bool requested = capture_engine_->withdraw_clip_request();
  const bool announced = std::exchange(clip_announced_, false);
  recording_requested_ = false;
  if (auto delegate = camera_delegate_now()) delegate->camera_did_finish_recording();
  if (session->current_clip_has_started()) {
    session->end_clip([self = shared_from_this()](std::shared_ptr<CaptureEngineClip> clip,
                                                  std::optional<plat::base::Error> error) {
      self->clip_did_end(std::move(clip), std::move(error));
    });
  } else if (by_host && (announced || requested)) {
    if (auto delegate = camera_delegate_now())
      delegate->camera_did_fail_recording(RecordingError::could_not_saving());
  }
}

void MOLKEKYC::did_start_clip_in_session(CaptureEngine&, CaptureEngineSession&) {
  if (recording_requested_) clip_announced_ = true;
  if (auto delegate = camera_delegate_now()) delegate->camera_did_start_recording();
}

void MOLKEKYC::did_append_video_sample_buffer(CaptureEngine&, plat::media::SampleBufferRef,
                                              CaptureEngineSession&) {
  const auto session = capture_engine_->session();
  const int seconds = session ? whole_seconds(session->current_clip_duration().seconds()) : 0;
  if (auto delegate = camera_delegate_now()) delegate->camera_did_update(seconds);
  if (session) add_new_face_detector_invalid();
}

void MOLKEKYC::add_new_face_detector_invalid() {
  if (!face_invalid_ || !capture_engine_->is_recording() || is_type_ != DetectType::face) return;
  plat::log::print(std::string("faceInvalids append ") + (face_invalid_->is_detected_face ? "true" : "false"));
  face_invalids_->append(*face_invalid_);
}

void MOLKEKYC::clip_did_end(std::shared_ptr<CaptureEngineClip> clip, std::optional<plat::base::Error> error) {
  if (error) {
    plat::log::print("Error saving video: " + error->description);
    if (auto delegate = camera_delegate_now())
      delegate->camera_did_fail_recording(RecordingError::could_not_saving(std::move(error)));
    return;
  }
  const auto clip_url = clip ? clip->url() : std::nullopt;
  if (!clip_url) {
    plat::log::print("Error saving video: ");
    if (auto delegate = camera_delegate_now())
      delegate->camera_did_fail_recording(RecordingError::could_not_saving());
    return;
  }
  const fs::Url output_url = video_file_final();
  ++pending_exports_;
  Composer::compose(
      plat::av::FileType::mp4, *clip_url, output_url,
      [weak = weak_from_this()](float progress) {
        if (auto self = weak.lock())
          if (auto delegate = self->camera_delegate_now()) delegate->camera_progress_writing_record(progress);
      },
      [self = shared_from_this()](std::optional<fs::Url> url, std::optional<plat::base::Error> error) {
        self->export_did_end(std::move(url), std::move(error));
      });
}

// The upright file of the previous recording goes only when no export still writes to it; an
// export waiting for its turn removes the file itself when that turn comes.
fs::Url MOLKEKYC::video_file_final() {
  const auto documents = fs::search_paths(fs::Directory::documents);
  const fs::Url directory = documents.empty() ? fs::directory_url(fs::Directory::documents)
                                              : fs::Url::file(documents.front(), true);
  const fs::Url url = directory.appending("video_raw_rotate").appending_extension("mp4");
  if (pending_exports_ == 0 && fs::exists(url.path())) {
    if (const auto removed = fs::remove(url.path()); removed.ok()) {
      plat::log::print("file recording removed");
    } else {
      plat::log::print(removed.error().description);
    }
  }
  return url;
}

// On the export's completion thread.
void MOLKEKYC::export_did_end(std::optional<fs::Url> url, std::optional<plat::base::Error> error) {
  --pending_exports_;
  const auto delegate = camera_delegate_now();
  if (error) {
    plat::log::print("ERROR: " + error->description);
    if (!delegate) return;
    delegate->camera_did_fail_recording(error_code(*error) == 0
                                            ? RecordingError::not_enough_space()
                                            : RecordingError::could_not_saving(std::move(error)));
    return;
  }
  if (!url) {
    plat::log::print("finalURL nil");
    if (delegate) delegate->camera_did_fail_recording(RecordingError::could_not_saving());
    return;
  }
  plat::log::print("Mine type finalURL = " + mime_type_of(*url));
  const auto failure = caculator_percent_face_invalid(face_invalids_->snapshot(), percent_face_valid_);
  std::optional<std::string> face_error;
  if (failure) face_error = description(*failure);
  dispatch::Queue::main()->async([weak = weak_from_this(), url = *url, face_error = std::move(face_error)] {
    if (auto self = weak.lock())
      if (auto delegate = self->camera_delegate_now()) delegate->camera_did_finish_writing(url, face_error);
  });
}

}  // namespace molk_zuzo

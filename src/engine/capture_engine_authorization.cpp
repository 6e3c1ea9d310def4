/*
 * Maps the platform's camera and microphone authorization to the engine's three-state status and
 * combines the checks the current capture mode needs. Access requests are forwarded, and their
 * answers are delivered on the main queue. Restricted and denied both become not_authorized. A
 * status outside the known range is logged and treated as not determined on its own, or as not
 * authorized in the combined audio-and-video check.
 */
#include <plat/capture/authorization.h>
#include <plat/log/log.h>

#include <molk_zuzo/engine/capture_engine.h>

namespace molk_zuzo {

namespace {

using plat::capture::AuthStatus;
using plat::media::MediaType;

constexpr const char* unknown_status_line = "unknown authorization type";

// Treats every raw value from not_determined through authorized as known, which relies on those
// two bounding the enum's values.
bool is_known(AuthStatus status) {
  const int raw = static_cast<int>(status);
  return raw >= static_cast<int>(AuthStatus::not_determined) &&
         raw <= static_cast<int>(AuthStatus::authorized);
}

}  // namespace

CaptureEngineAuthorizationStatus CaptureEngine::authorization_status(MediaType media) {
  switch (plat::capture::authorization_status(media)) {
    case AuthStatus::not_determined:
      return CaptureEngineAuthorizationStatus::not_determined;
    case AuthStatus::restricted:
    case AuthStatus::denied:
      return CaptureEngineAuthorizationStatus::not_authorized;
    case AuthStatus::authorized:
      return CaptureEngineAuthorizationStatus::authorized;
  }
  // Reached only for a raw value that matches none of the cases above.
  plat::log::debug_print(unknown_status_line);
  return CaptureEngineAuthorizationStatus::not_determined;
}

CaptureEngineAuthorizationStatus CaptureEngine::authorization_status_for_current_capture_mode()
    const {
  switch (capture_mode()) {
    case CaptureEngineCaptureMode::video:
    case CaptureEngineCaptureMode::movie: {
      // Both media are checked even after one fails, so each unknown status is logged. For
      // example, audio authorized and video denied gives not_authorized.
      bool authorized = true;
      for (const MediaType media : {MediaType::audio, MediaType::video}) {
        const AuthStatus status = plat::capture::authorization_status(media);
        if (!is_known(status)) plat::log::debug_print(unknown_status_line);
        authorized = authorized && status == AuthStatus::authorized;
      }
      return authorized ? CaptureEngineAuthorizationStatus::authorized
                        : CaptureEngineAuthorizationStatus::not_authorized;
    }
    case CaptureEngineCaptureMode::audio:
      return authorization_status(MediaType::audio);
    case CaptureEngineCaptureMode::photo:
    case CaptureEngineCaptureMode::video_without_audio:
      return authorization_status(MediaType::video);
  }
  // Fallback for a capture mode outside the cases above: it is treated as needing video.
  return authorization_status(MediaType::video);
}

void CaptureEngine::request_authorization(
    MediaType media,
    std::function<void(MediaType, CaptureEngineAuthorizationStatus)> completion) {
  // The answer is posted to the main queue whatever thread the platform calls back on. An empty
  // completion is skipped there.
  plat::capture::request_access(media, [media, completion = std::move(completion)](bool granted) {
    plat::dispatch::Queue::main()->async([media, completion, granted] {
      if (completion)
        completion(media, granted ? CaptureEngineAuthorizationStatus::authorized
                                  : CaptureEngineAuthorizationStatus::not_authorized);
    });
  });
}

}  // namespace molk_zuzo

/*
 * Converts CaptureEngineAuthorizationStatus to and from its int value and gives each status a
 * display name.
 */
#include <molk_zuzo/capture_engine/capture_engine_authorization_status.h>

namespace molk_zuzo {

std::optional<CaptureEngineAuthorizationStatus> capture_engine_authorization_status_from_raw(int raw) {
  // Accepts 0 up to the raw value of authorized and maps each number in that range directly to a
  // status.
  if (raw < 0 || raw > raw_value(CaptureEngineAuthorizationStatus::authorized)) return std::nullopt;
  return static_cast<CaptureEngineAuthorizationStatus>(raw);
}

int raw_value(CaptureEngineAuthorizationStatus status) { return static_cast<int>(status); }

std::string_view description(CaptureEngineAuthorizationStatus status) {
  switch (status) {
    case CaptureEngineAuthorizationStatus::not_determined: return "Not Determined";
    case CaptureEngineAuthorizationStatus::not_authorized: return "Not Authorized";
    case CaptureEngineAuthorizationStatus::authorized: return "Authorized";
  }
  // Reached only for a value outside the named statuses, and then returns an empty view.
  return {};
}

}  // namespace molk_zuzo

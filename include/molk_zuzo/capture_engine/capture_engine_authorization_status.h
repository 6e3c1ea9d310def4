#pragma once
// The engine's view of camera and microphone permission. A plain value; safe to use from any
// thread. Raw values equal the case positions.

#include <optional>
#include <string_view>

namespace molk_zuzo {

enum class CaptureEngineAuthorizationStatus : int { not_determined = 0, not_authorized = 1, authorized = 2 };

// None outside 0…2.
std::optional<CaptureEngineAuthorizationStatus> capture_engine_authorization_status_from_raw(int raw);
int raw_value(CaptureEngineAuthorizationStatus status);
std::string_view description(CaptureEngineAuthorizationStatus status);

}  // namespace molk_zuzo

#pragma once
// The reverse-domain prefix of the queue labels of the camera engine and its recording sessions.

#include <string_view>

namespace molk_zuzo {

inline constexpr std::string_view capture_engine_queue_label_prefix = "org.molk-zuzo.CaptureEngine";

}  // namespace molk_zuzo

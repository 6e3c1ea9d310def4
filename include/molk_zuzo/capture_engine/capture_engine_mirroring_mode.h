#pragma once
// The engine's mirroring setting for its video connections. A plain value; safe to use from any
// thread. Raw values equal the case positions. (`auto_` carries an underscore only because
// `auto` is a C++ keyword.)

#include <optional>
#include <string_view>

namespace molk_zuzo {

enum class CaptureEngineMirroringMode : int { off = 0, on = 1, auto_ = 2 };

// None outside 0…2.
std::optional<CaptureEngineMirroringMode> capture_engine_mirroring_mode_from_raw(int raw);
int raw_value(CaptureEngineMirroringMode mode);
std::string_view description(CaptureEngineMirroringMode mode);

}  // namespace molk_zuzo

#pragma once
// Clamping a value to a device's limits, which a format may give the wrong way round (a maximum
// below its minimum): the minimum then wins, where `std::clamp` would be undefined. Pure.

#include <algorithm>

namespace molk_zuzo {

template <typename T>
T clamp_to_limits(T value, T minimum, T maximum) {
  return std::max(minimum, std::min(value, maximum));
}

}  // namespace molk_zuzo

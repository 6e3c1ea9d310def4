#pragma once
// The side of the device a camera faces. A plain value; safe to use from any thread.

namespace plat::capture {

enum class Position : int { unspecified = 0, back = 1, front = 2 };

}  // namespace plat::capture

#pragma once
// Flash mode of a camera or of one photo capture. Raw values as the platform numbers them.
// A plain value; safe to use from any thread.

namespace plat::capture {

enum class FlashMode : int { off = 0, on = 1, automatic = 2 };

}  // namespace plat::capture

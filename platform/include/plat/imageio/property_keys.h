#pragma once
// Keys of image property dictionaries. The texts are visible to hosts that read metadata
// dictionaries.
//
// GIF: {gif: {gif_loop_count}} as a destination's file properties, {gif: {gif_delay_time}} as a
// frame's properties.

#include <string_view>

namespace plat::imageio::key {

// A nested dictionary of GIF properties.
inline constexpr std::string_view gif = "GIF";
// Times the animation repeats after its first showing; 0 repeats it endlessly. A number.
inline constexpr std::string_view gif_loop_count = "LoopCount";
// Seconds a frame shows. A number.
inline constexpr std::string_view gif_delay_time = "DelayTime";

}  // namespace plat::imageio::key

#pragma once
// The largest picture a file is decoded to, as OpenCV's decoders allowed: sides up to 2^20 pixels
// and 2^30 pixels in all. Internal to the gfx area.

#include <cstdint>

namespace plat::gfx {

constexpr bool decodable_size(uint64_t width, uint64_t height) {
  constexpr uint64_t largest_side = uint64_t{1} << 20;
  return width > 0 && height > 0 && width <= largest_side && height <= largest_side &&
         width * height <= (uint64_t{1} << 30);
}

}  // namespace plat::gfx

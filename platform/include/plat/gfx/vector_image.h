#pragma once
// Whole-buffer scaling and channel conversion of 32-bit pixel buffers. Free functions; safe from
// any thread. Each reads the buffer through its base address, so the caller locks it first.

#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include <plat/gfx/pixel_buffer.h>

namespace plat::gfx {

// The buffer scaled to width x height, x and y independently (no crop, no kept aspect ratio),
// bilinear, treating every pixel as four 8-bit channels: a CV_8UC4 matrix in the source's byte
// order. None when the buffer has no base address (unlocked) or is not 32-bit, for a
// non-positive size, or on an injected failure (sim::fail_next_scales).
std::optional<cv::Mat> scale_4x8(const PixelBuffer& source, int width, int height);
// R, G, B bytes per pixel, rows of width x 3 bytes, alpha dropped, from a bgra32, argb32 or
// rgba32 buffer. None when the buffer has no base address or another format.
std::optional<std::vector<uint8_t>> to_rgb888(const PixelBuffer& source);

}  // namespace plat::gfx

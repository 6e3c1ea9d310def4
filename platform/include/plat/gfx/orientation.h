#pragma once

namespace plat::gfx {

// How a bitmap must be turned (and mirrored) to show upright. `right`: turn a quarter clockwise;
// `left_mirrored`: turn a quarter clockwise, then mirror left-right (a transpose).
enum class Orientation { up, down, left, right, up_mirrored, down_mirrored, left_mirrored, right_mirrored };

// True for the four orientations that swap width and height.
bool swaps_sides(Orientation o);
// The orientation mirrored left-right: up<->up_mirrored, down<->down_mirrored,
// left<->right_mirrored, right<->left_mirrored.
Orientation horizontally_flipped(Orientation o);

}  // namespace plat::gfx

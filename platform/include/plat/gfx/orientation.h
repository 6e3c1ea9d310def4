#pragma once
// Image orientations: how a bitmap must be turned (and mirrored) to show upright. Plain values.

#include <optional>

#include <plat/geo/point.h>
#include <plat/geo/transform.h>

namespace plat::gfx {

// `right`: turn a quarter clockwise; `left`: a quarter anticlockwise; `down`: a half turn. The
// mirrored kinds mirror left-right, then turn as their plain kind: `left_mirrored` is a transpose
// (the same as turning a quarter clockwise, then mirroring), `right_mirrored` the other diagonal.
enum class Orientation { up, down, left, right, up_mirrored, down_mirrored, left_mirrored, right_mirrored };

inline constexpr Orientation all_orientations[] = {
    Orientation::up,          Orientation::down,          Orientation::left,
    Orientation::right,       Orientation::up_mirrored,   Orientation::down_mirrored,
    Orientation::left_mirrored, Orientation::right_mirrored};

// True for the four orientations that swap width and height.
bool swaps_sides(Orientation o);
// The orientation mirrored left-right: up<->up_mirrored, down<->down_mirrored,
// left<->right_mirrored, right<->left_mirrored.
Orientation horizontally_flipped(Orientation o);
// Size once shown upright: `stored` with width and height swapped for the left/right kinds.
geo::Size upright_size(geo::Size stored, Orientation o);
// The orientation that shows upright what `first` shows, then turned by `second`.
Orientation followed_by(Orientation first, Orientation second);
// Maps stored coordinates (y down, origin top-left, `stored` wide and high) to upright ones.
geo::Transform upright_transform(geo::Size stored, Orientation o);
// The orientation whose upright_transform has the linear part of `t` (a, b, c, d, compared
// exactly; the offset is not looked at), if any.
std::optional<Orientation> orientation_turning_as(const geo::Transform& t);

}  // namespace plat::gfx

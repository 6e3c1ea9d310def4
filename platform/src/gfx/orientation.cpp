#include <plat/gfx/orientation.h>

namespace plat::gfx {

bool swaps_sides(Orientation o) {
  switch (o) {
    case Orientation::left:
    case Orientation::right:
    case Orientation::left_mirrored:
    case Orientation::right_mirrored:
      return true;
    default:
      return false;
  }
}

Orientation horizontally_flipped(Orientation o) {
  switch (o) {
    case Orientation::up: return Orientation::up_mirrored;
    case Orientation::up_mirrored: return Orientation::up;
    case Orientation::down: return Orientation::down_mirrored;
    case Orientation::down_mirrored: return Orientation::down;
    case Orientation::left: return Orientation::right_mirrored;
    case Orientation::right_mirrored: return Orientation::left;
    case Orientation::right: return Orientation::left_mirrored;
    case Orientation::left_mirrored: return Orientation::right;
  }
  return o;
}

geo::Size upright_size(geo::Size stored, Orientation o) {
  return swaps_sides(o) ? geo::Size{stored.height, stored.width} : stored;
}

geo::Transform upright_transform(geo::Size stored, Orientation o) {
  const double w = stored.width, h = stored.height;
  // Each entry maps (x, y) to (a*x + c*y + tx, b*x + d*y + ty).
  switch (o) {
    case Orientation::up: return {1, 0, 0, 1, 0, 0};
    case Orientation::down: return {-1, 0, 0, -1, w, h};
    case Orientation::right: return {0, 1, -1, 0, h, 0};           // (h - y, x)
    case Orientation::left: return {0, -1, 1, 0, 0, w};            // (y, w - x)
    case Orientation::up_mirrored: return {-1, 0, 0, 1, w, 0};     // (w - x, y)
    case Orientation::down_mirrored: return {1, 0, 0, -1, 0, h};   // (x, h - y)
    case Orientation::left_mirrored: return {0, 1, 1, 0, 0, 0};    // (y, x)
    case Orientation::right_mirrored: return {0, -1, -1, 0, h, w}; // (h - y, w - x)
  }
  return {};
}

std::optional<Orientation> orientation_turning_as(const geo::Transform& t) {
  // Any size gives the same linear parts.
  const geo::Size probe{1, 2};
  for (Orientation o : all_orientations) {
    const geo::Transform u = upright_transform(probe, o);
    if (u.a == t.a && u.b == t.b && u.c == t.c && u.d == t.d) return o;
  }
  return std::nullopt;
}

Orientation followed_by(Orientation first, Orientation second) {
  // Both turns map the stored rectangle onto the upright one, so the linear part of the
  // composition decides the orientation.
  const geo::Size probe{1, 2};
  const geo::Transform both =
      upright_transform(probe, first).then(upright_transform(upright_size(probe, first), second));
  return orientation_turning_as(both).value_or(first);
}

}  // namespace plat::gfx

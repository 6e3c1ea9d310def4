#pragma once
// Plain 2-D values in double precision. Copyable; no synchronization needed.

namespace plat::geo {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

}  // namespace plat::geo

#pragma once
// A universally unique identifier (random, version 4). A plain value; `random()` is safe from
// any thread.

#include <array>
#include <compare>
#include <cstdint>
#include <string>

namespace plat::base {

class Uuid {
 public:
  static Uuid random();

  // Upper-case hexadecimal in groups 8-4-4-4-12.
  std::string to_string() const;
  const std::array<uint8_t, 16>& bytes() const { return bytes_; }
  auto operator<=>(const Uuid&) const = default;

 private:
  std::array<uint8_t, 16> bytes_{};
};

}  // namespace plat::base

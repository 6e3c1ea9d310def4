/*
 * Makes version-4 UUIDs from a per-thread 64-bit Mersenne Twister seeded by random_device, and
 * prints them as uppercase hex digits split by dashes.
 */
#include <plat/base/uuid.h>

#include <random>

namespace plat::base {

Uuid Uuid::random() {
  thread_local std::mt19937_64 engine{[] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }()};
  Uuid u;
  for (size_t i = 0; i < u.bytes_.size(); i += 8) {
    uint64_t word = engine();
    // Each draw fills eight bytes, lowest byte first, which is why the outer loop steps by eight.
    for (size_t j = 0; j < 8; ++j) u.bytes_[i + j] = static_cast<uint8_t>(word >> (8 * j));
  }
  u.bytes_[6] = static_cast<uint8_t>((u.bytes_[6] & 0x0F) | 0x40);  // version 4
  u.bytes_[8] = static_cast<uint8_t>((u.bytes_[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return u;
}

std::string Uuid::to_string() const {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  for (size_t i = 0; i < bytes_.size(); ++i) {
    // Dashes go before bytes 4, 6, 8 and 10, splitting the hex into groups of 8, 4, 4, 4 and the
    // rest.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(digits[bytes_[i] >> 4]);
    text.push_back(digits[bytes_[i] & 0x0F]);
  }
  return text;
}

}  // namespace plat::base

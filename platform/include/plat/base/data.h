/*
 * Holds the bytes in a vector behind a shared pointer to const, so copying a Data copies only the
 * pointer and every accessor reads through it.
 */
#pragma once
// Immutable shared bytes. Copies share the storage; safe to read from any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace plat::base {

class Data {
 public:
  // Allocates an empty vector instead of leaving the pointer null, so every accessor can
  // dereference bytes_ without a check.
  Data() : bytes_(std::make_shared<const std::vector<uint8_t>>()) {}
  explicit Data(std::vector<uint8_t> bytes)
      : bytes_(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))) {}
  Data(const void* bytes, size_t size)
      : Data(std::vector<uint8_t>(static_cast<const uint8_t*>(bytes),
                                  static_cast<const uint8_t*>(bytes) + size)) {}

  const uint8_t* data() const { return bytes_->data(); }
  size_t size() const { return bytes_->size(); }
  bool empty() const { return bytes_->empty(); }
  std::span<const uint8_t> bytes() const { return *bytes_; }
  std::string_view as_chars() const {
    return {reinterpret_cast<const char*>(bytes_->data()), bytes_->size()};
  }
  // Compares contents, not storage: two separately built Data holding equal bytes are equal.
  bool operator==(const Data& other) const { return *bytes_ == *other.bytes_; }

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
};

}  // namespace plat::base

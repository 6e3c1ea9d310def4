#pragma once
// An error as the platform reports it: a domain, an integer code and a readable description,
// with an optional underlying cause. A plain value; safe to copy between threads.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace plat::base {

struct Error {
  std::string domain;
  int code = 0;
  std::string description;
  std::shared_ptr<const Error> underlying;

  Error() = default;
  Error(std::string error_domain, int error_code, std::string text)
      : domain(std::move(error_domain)), code(error_code), description(std::move(text)) {}

  Error with_underlying(Error cause) const;
  bool operator==(const Error& other) const {
    return domain == other.domain && code == other.code && description == other.description;
  }
};

// Error codes of the platform layer's own failures. Only a full disk carries code 0, which the
// library reads as "not enough space"; every other failure is non-zero.
namespace code {
inline constexpr int no_space_left = 0;
inline constexpr int io_failure = 1;
inline constexpr int not_found = 2;
inline constexpr int invalid_argument = 3;
inline constexpr int unsupported = 4;
inline constexpr int cancelled = 5;
inline constexpr int codec_failure = 6;
inline constexpr int invalid_state = 7;
inline constexpr int already_exists = 8;
// The name is held by another writer, in this process or another.
inline constexpr int busy = 9;
}  // namespace code

inline constexpr const char* platform_domain = "plat";

// Text form of an optional error for console lines: its description, or "nil".
std::string describe(const std::optional<Error>& error);

// A value or an error.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace plat::base
